// tavoline-convert on animated pictures: the information line, the frames asked for in every mode,
// and the animation played on a terminal, ended by its loops or by a signal.
#include "CliRun.h"
#include "GifFiles.h"

using namespace Qt::StringLiterals;
using namespace CliTesting;

namespace {

const std::vector<GifColorType> Colours{{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

GifFiles::Frame Area(int x, int y, int width, int height, std::vector<GifPixelType> indexes, int delay)
{
    GifFiles::Frame frame;
    frame.x = x;
    frame.y = y;
    frame.width = width;
    frame.height = height;
    frame.indexes = std::move(indexes);
    frame.delay = delay;
    return frame;
}

// Three frames on a 2 x 2 screen, played for ever: red for 0.5 s, green for 0.2 s, then a blue
// pixel at the lower right over the green for 0.1 s (a delay of 0 is shown so).
GifFiles::Picture Animation(int loops = 0)
{
    return {
        2,
        2,
        Colours,
        0,
        loops,
        {Area(0, 0, 2, 2, {1, 1, 1, 1}, 50), Area(0, 0, 2, 2, {2, 2, 2, 2}, 20), Area(1, 1, 1, 1, {3}, 0)}};
}

// A still picture of the screen as frame n of Animation() shows it.
GifFiles::Picture Still(int n)
{
    static const std::vector<GifPixelType> shown[3] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {2, 2, 2, 3}};
    return {2, 2, Colours, 0, -1, {Area(0, 0, 2, 2, shown[n], 0)}};
}

// The data of a 2 x 2 PNG's one IDAT chunk, all of one colour.
QByteArray ImageData(QRgb colour)
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const qsizetype length = qFromBigEndian<quint32>(png.constData() + at);
        if (png.mid(at + 4, 4) == "IDAT")
            return png.mid(at + 8, length);
        at += 12 + length;
    }
    return {};
}

QByteArray BigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// An APNG of two 2 x 2 frames: its default image red, then green in an fdAT chunk.
QByteArray AnimatedPng()
{
    using OrientedPictures::PngChunk;
    const QByteArray header = BigEndian(2) + BigEndian(2) + QByteArray::fromHex("0802000000");
    auto control = [](quint32 sequence) {
        // 2 x 2 at 0, 0, shown for 10/100 s, neither disposed nor blended.
        return PngChunk("fcTL", BigEndian(sequence) + BigEndian(2) + BigEndian(2) + BigEndian(0) +
                                    BigEndian(0) + QByteArray::fromHex("000a00640000"));
    };
    return QByteArray::fromHex("89504e470d0a1a0a") + PngChunk("IHDR", header) +
           PngChunk("acTL", BigEndian(2) + BigEndian(0)) + control(0) +
           PngChunk("IDAT", ImageData(qRgb(255, 0, 0))) + control(1) +
           PngChunk("fdAT", BigEndian(2) + ImageData(qRgb(0, 255, 0))) + PngChunk("IEND", {});
}

void Save(const QString &path, const GifFiles::Picture &picture)
{
    const QByteArray bytes = GifFiles::Make(picture);
    QVERIFY(!bytes.isEmpty());
    SaveText(path, bytes);
}

// Runs the program on a pseudo-terminal of 40 x 20 in folder. When signal is not 0, it is sent once
// the terminal has shown two frames (the cursor moved back up a line once). Returns what the terminal
// showed, CR LF made bare; code is the exit status, or 128 + the signal the program died of.
Run RunOnTerminal(const QString &folder, const QStringList &arguments, int signal = 0)
{
    QList<QByteArray> argumentBytes{QByteArrayLiteral(TAVOLINE_CONVERT_PATH)};
    for (const QString &argument : arguments)
        argumentBytes += argument.toUtf8();
    std::vector<char *> argv;
    for (QByteArray &argument : argumentBytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const QByteArray directory = QFile::encodeName(folder);
    Run run;
    winsize size = {};
    size.ws_col = 40;
    size.ws_row = 20;
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
    if (pid < 0)
        return run;
    if (pid == 0) {
        if (::chdir(directory.constData()) == 0)
            ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    bool sent = signal == 0;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n > 0)
            run.out.append(buffer, n);
        else if (n == 0 || errno != EINTR)
            break; // EIO: the program has ended and closed its side
        if (!sent && run.out.contains("\x1b[1A")) {
            ::kill(pid, signal);
            sent = true;
        }
    }
    ::close(terminal);
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid)
        run.code = WIFEXITED(status)     ? WEXITSTATUS(status)
                   : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                         : -1;
    run.out.replace("\r\n", "\n");
    return run;
}

} // namespace

class TestCliAnimation : public CliTestBase
{
    Q_OBJECT

private slots:
    void init();
    void information();
    void defaultIsTheFirstFrame_data();
    void defaultIsTheFirstFrame();
    void frameN_data();
    void frameN();
    void textFrames();
    void terminalFramesIntoAPipe();
    void refused_data();
    void refused();
    void animatedPngShowsItsDefaultImage();
    void playsOnATerminal_data();
    void playsOnATerminal();
    void signalLeavesTheTerminalClean_data();
    void signalLeavesTheTerminalClean();
};

void TestCliAnimation::init()
{
    Prepare();
    Save(Path(u"anim.gif"_s), Animation());
    for (int n = 0; n < 3; ++n)
        Save(Path(u"still%1.gif"_s.arg(n + 1)), Still(n));
}

void TestCliAnimation::information()
{
    Run run = Start({u"--info"_s, u"anim.gif"_s});
    QCOMPARE(run.code, 0);
    QVERIFY2(run.out.startsWith("2 x 2, image/gif, 3 frames, 0.8 s, output 2 x 2, "), run.out.constData());
    // A still picture's line is as it was.
    run = Start({u"--info"_s, u"still1.gif"_s});
    QVERIFY2(run.out.startsWith("2 x 2, image/gif, output 2 x 2, "), run.out.constData());
    // The byte count of every frame's output is that of the file written.
    for (const QString &mode : {u"html"_s, u"table"_s, u"txt"_s}) {
        run = Start({u"--info"_s, u"--frames=all"_s, u"-m"_s, mode, u"anim.gif"_s});
        QCOMPARE(run.code, 0);
        QCOMPARE(Start({u"--frames=all"_s, u"-m"_s, mode, u"-o"_s, u"out"_s, u"anim.gif"_s}).code, 0);
        QVERIFY2(run.out.endsWith(u", %1 bytes\n"_s.arg(ReadAll(Path(u"out"_s)).size()).toUtf8()),
                 run.out.constData());
    }
}

void TestCliAnimation::defaultIsTheFirstFrame_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("html") << QStringList{u"-m"_s, u"html"_s};
    QTest::newRow("html page") << QStringList{u"-m"_s, u"html"_s, u"--page"_s};
    QTest::newRow("table") << QStringList{u"-m"_s, u"table"_s};
    QTest::newRow("txt") << QStringList{u"-m"_s, u"txt"_s};
    QTest::newRow("ansi into a pipe") << QStringList{u"-m"_s, u"ansi"_s, u"--colors=full"_s};
}

// Without --frames, and with first or 1, an animation gives its first frame's output byte for
// byte, as a still picture of that frame does.
void TestCliAnimation::defaultIsTheFirstFrame()
{
    QFETCH(QStringList, options);
    const Run still = Start(options + QStringList{u"-o"_s, u"-"_s, u"still1.gif"_s});
    QCOMPARE(still.code, 0);
    QVERIFY(!still.out.isEmpty());
    QByteArray expected = still.out;
    // The page's title is the picture's name.
    expected.replace("still1.gif", "anim.gif");
    for (const QStringList &frames :
         {QStringList(), QStringList{u"--frames=first"_s}, QStringList{u"--frames=1"_s}}) {
        const Run run = Start(options + frames + QStringList{u"-o"_s, u"-"_s, u"anim.gif"_s});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, expected);
    }
}

void TestCliAnimation::frameN_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("html") << QStringList{u"-m"_s, u"html"_s};
    QTest::newRow("table") << QStringList{u"-m"_s, u"table"_s};
    QTest::newRow("txt") << QStringList{u"-m"_s, u"txt"_s};
    QTest::newRow("ansi") << QStringList{u"-m"_s, u"ansi"_s, u"--colors=full"_s};
}

// Frame N is the screen as it shows at N's turn: frame 3 lies over frame 2.
void TestCliAnimation::frameN()
{
    QFETCH(QStringList, options);
    for (int n = 2; n <= 3; ++n) {
        const Run still = Start(options + QStringList{u"-o"_s, u"-"_s, u"still%1.gif"_s.arg(n)});
        const Run run =
            Start(options + QStringList{u"--frames"_s, QString::number(n), u"-o"_s, u"-"_s, u"anim.gif"_s});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, still.out);
    }
}

// txt: each frame followed by a line holding a form feed.
void TestCliAnimation::textFrames()
{
    QByteArray expected;
    for (int n = 1; n <= 3; ++n)
        expected += Start({u"-m"_s, u"txt"_s, u"-o"_s, u"-"_s, u"still%1.gif"_s.arg(n)}).out + "\f\n";
    const Run run = Start({u"-m"_s, u"txt"_s, u"--frames=all"_s, u"-o"_s, u"-"_s, u"anim.gif"_s});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, expected);
    // A file gets CR LF after the form feed too.
    QCOMPARE(Start({u"-m"_s, u"txt"_s, u"--frames=all"_s, u"-o"_s, u"out.txt"_s, u"anim.gif"_s}).code, 0);
    QCOMPARE(ReadAll(Path(u"out.txt"_s)), Crlf(expected));
    // A still picture has one frame, and no form feed.
    QCOMPARE(Start({u"-m"_s, u"txt"_s, u"--frames=all"_s, u"-o"_s, u"-"_s, u"still1.gif"_s}).out,
             Start({u"-m"_s, u"txt"_s, u"-o"_s, u"-"_s, u"still1.gif"_s}).out);
}

// Into a pipe, every frame is drawn over the one before, untimed, as cat shows it.
void TestCliAnimation::terminalFramesIntoAPipe()
{
    const QStringList ansi{u"-m"_s, u"ansi"_s, u"--colors=full"_s, u"--symbols=half"_s};
    QByteArray expected = "\x1b[?25l";
    for (int n = 1; n <= 3; ++n)
        expected += (n > 1 ? "\r\x1b[1A" : "") + Start(ansi + QStringList{u"still%1.gif"_s.arg(n)}).out;
    expected += "\x1b[0m\x1b[?25h";
    const Run run = Start(ansi + QStringList{u"--frames=all"_s, u"anim.gif"_s});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, expected);
}

void TestCliAnimation::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("frame 0") << QStringList{u"--frames=0"_s, u"anim.gif"_s} << 2 << u"frames '0' is not"_s;
    QTest::newRow("a word") << QStringList{u"--frames=last"_s, u"anim.gif"_s} << 2
                            << u"frames 'last' is not"_s;
    QTest::newRow("loops without ansi")
        << QStringList{u"--loops=2"_s, u"anim.gif"_s} << 2 << u"--loops needs -m ansi"_s;
    QTest::newRow("negative loops") << QStringList{u"-m"_s, u"ansi"_s, u"--loops=-1"_s, u"anim.gif"_s} << 2
                                    << u"loops '-1' is not"_s;
    QTest::newRow("past the last frame") << QStringList{u"--frames=4"_s, u"-o"_s, u"-"_s, u"anim.gif"_s} << 1
                                         << u"anim.gif: no frame 4: the picture has 3 frames"_s;
    QTest::newRow("a still picture's second") << QStringList{u"--frames=2"_s, u"-o"_s, u"-"_s, u"a.png"_s}
                                              << 1 << u"a.png: no frame 2: the picture has one frame"_s;
}

void TestCliAnimation::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, message);
    const Run run = Start(arguments);
    QCOMPARE(run.code, code);
    QVERIFY2(run.err.contains(message.toUtf8()), run.err.constData());
    QVERIFY(run.out.isEmpty());
}

// An APNG is read as readers without APNG read it: its default image, one frame.
void TestCliAnimation::animatedPngShowsItsDefaultImage()
{
    SaveText(Path(u"anim.png"_s), AnimatedPng());
    QImage red(2, 2, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    QVERIFY(red.save(Path(u"red.png"_s)));
    const Run info = Start({u"--info"_s, u"anim.png"_s});
    QCOMPARE(info.code, 0);
    QVERIFY2(info.out.startsWith("2 x 2, image/png, output 2 x 2, "), info.out.constData());
    const Run still = Start({u"-m"_s, u"table"_s, u"-o"_s, u"-"_s, u"red.png"_s});
    QCOMPARE(still.code, 0);
    const Run run = Start({u"-m"_s, u"table"_s, u"--frames=all"_s, u"-o"_s, u"-"_s, u"anim.png"_s});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, still.out);
    QVERIFY(Start({u"--frames=2"_s, u"-o"_s, u"-"_s, u"anim.png"_s}).err.contains("has one frame"));
}

void TestCliAnimation::playsOnATerminal_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("drawn"); // frames drawn; 0: the still first frame
    QTest::newRow("file's loops, here twice") << QStringList() << 6;
    QTest::newRow("--loops 1") << QStringList{u"--loops=1"_s} << 3;
    QTest::newRow("--frames all") << QStringList{u"--frames=all"_s, u"--loops=1"_s} << 3;
    QTest::newRow("--frames first") << QStringList{u"--frames=first"_s} << 0;
    QTest::newRow("--frames 3") << QStringList{u"--frames=3"_s} << 0;
}

// On a terminal an animation plays by default: frames drawn in place, the cursor hidden
// meanwhile and shown again at the end, colours reset. One frame asked for stands still.
void TestCliAnimation::playsOnATerminal()
{
    QFETCH(QStringList, options);
    QFETCH(int, drawn);
    Save(Path(u"twice.gif"_s), Animation(1));
    const QStringList ansi{u"-m"_s, u"ansi"_s, u"--colors=full"_s, u"--symbols=half"_s};
    // Not fitted to the terminal: that would only add a note that the picture is kept at its size.
    const Run run = RunOnTerminal(m_dir->path(), ansi + options + QStringList{u"--no-fit"_s, u"twice.gif"_s});
    QCOMPARE(run.code, 0);
    if (drawn == 0) {
        const int frame = options.contains(u"--frames=3"_s) ? 3 : 1;
        QCOMPARE(run.out, Start(ansi + QStringList{u"still%1.gif"_s.arg(frame)}).out);
        return;
    }
    QByteArray expected = "\x1b[?25l";
    for (int i = 0; i < drawn; ++i)
        expected +=
            (i > 0 ? "\r\x1b[1A" : "") + Start(ansi + QStringList{u"still%1.gif"_s.arg(i % 3 + 1)}).out;
    expected += "\x1b[0m\x1b[?25h";
    QCOMPARE(run.out, expected);
}

void TestCliAnimation::signalLeavesTheTerminalClean_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("Ctrl-C") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

// An endless animation ends by a signal: the colours are reset and the cursor shown again, and the
// program dies of the signal.
void TestCliAnimation::signalLeavesTheTerminalClean()
{
    QFETCH(int, signal);
    const Run run = RunOnTerminal(
        m_dir->path(),
        {u"-m"_s, u"ansi"_s, u"--colors=full"_s, u"--symbols=half"_s, u"--no-fit"_s, u"anim.gif"_s}, signal);
    QCOMPARE(run.code, 128 + signal);
    QVERIFY(run.out.startsWith("\x1b[?25l"));
    QVERIFY2(run.out.endsWith("\x1b[0m\x1b[?25htavoline-convert: interrupted\n"),
             run.out.toHex().constData());
}

QTEST_GUILESS_MAIN(TestCliAnimation)
#include "tst_CliAnimation.moc"
