// tavoline-convert on a terminal and under signals: progress, colours, fitting the window, interrupts.
#include "CliRun.h"
#include "EventWait.h"

using namespace Qt::StringLiterals;
using namespace CliTesting;
using TestFiles::Entries;

class TestCliTerminal : public CliTestBase
{
    Q_OBJECT

private slots:
    void init() { Prepare(); }
    void progressOnlyOnTerminal();
    void oneLongConversionShowsItsRows_data();
    void oneLongConversionShowsItsRows();
    void terminalModeBarCountsLines();
    void interruptLeavesOnlyWholeOutputs();
    void killedConversionLeavesNothing();
    void closedStandardDescriptors_data();
    void closedStandardDescriptors();
    void ansi_data();
    void ansi();
    void matchedShape();
    void interruptedAnsiLeavesTerminalReset();
    void interruptWhileReadingStandardInput();
    void fitsTheTerminal_data();
    void fitsTheTerminal();
};

void TestCliTerminal::progressOnlyOnTerminal()
{
    SavePicture(Path(u"b.png"_s));
    // Not a terminal: only the summary on standard error.
    Run run = Start({u"a.png"_s, u"b.png"_s});
    QCOMPARE(run.code, 0);
    QVERIFY2(run.err.startsWith("tavoline-convert: 2 converted, 0 failed, 0 skipped, 258 bytes written, "),
             run.err.constData());
    QCOMPARE(WithoutSummary(run.err), QByteArray());

    // On a terminal (script gives the program one), the bar counts the pictures.
    const QString script = QStandardPaths::findExecutable(u"script"_s);
    if (script.isEmpty())
        QSKIP("no script(1) to provide a terminal");
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    process.start(script,
                  {u"-qec"_s, QStringLiteral(TAVOLINE_CONVERT_PATH " -j 1 a.png b.png"), u"/dev/null"_s});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray terminal = process.readAllStandardOutput();
    QVERIFY2(terminal.contains("] 1/2 ") && terminal.contains("] 2/2 "), terminal.constData());
}

// One picture that takes a while shows a bar of its rows on a terminal. The conversion is held
// by writing into a FIFO that is read only once the bar has shown; what comes through has line
// feeds, as standard output gets, and as many bytes as a dry run counts.
void TestCliTerminal::oneLongConversionShowsItsRows_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("into a file") << QStringLiteral(TAVOLINE_CONVERT_PATH " -o out.fifo big.png");
    QTest::newRow("to standard output") << QStringLiteral(TAVOLINE_CONVERT_PATH " -o - big.png > out.fifo");
}

namespace {

// A run on a terminal (script gives the program one) whose output goes into out.fifo in folder
// (made here unless it is there), read only once the terminal shows bar: the conversion waits in
// the middle meanwhile.
struct HeldRun
{
    bool shown = false; // the bar showed while the output was held
    int code = -1;
    QByteArray terminal;
    QByteArray written;
};

HeldRun RunHeldByFifo(const QString &script, const QString &folder, const QString &command,
                      const QRegularExpression &bar)
{
    HeldRun run;
    const QByteArray fifo = QFile::encodeName(folder + u"/out.fifo"_s);
    if (::mkfifo(fifo.constData(), 0600) != 0 && errno != EEXIST)
        return run;
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader < 0)
        return run;
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(script, {u"-qec"_s, command, u"/dev/null"_s});
    run.shown = WaitUntil(
        [&] {
            run.terminal += process.readAllStandardOutput();
            return bar.match(QString::fromUtf8(run.terminal)).hasMatch();
        },
        60000);
    // Read everything, whether the bar showed or not, so the program can finish.
    ::fcntl(reader, F_SETFL, 0);
    char chunk[65536];
    for (ssize_t n; (n = ::read(reader, chunk, sizeof chunk)) > 0;)
        run.written.append(chunk, n);
    ::close(reader);
    if (!process.waitForFinished(60000))
        return run;
    run.terminal += process.readAllStandardOutput();
    run.code = process.exitCode();
    return run;
}

} // namespace

void TestCliTerminal::oneLongConversionShowsItsRows()
{
    QFETCH(QString, command);
    const QString script = QStandardPaths::findExecutable(u"script"_s);
    if (script.isEmpty())
        QSKIP("no script(1) to provide a terminal");
    // About 320 kB of output: far more than a FIFO holds.
    SavePicture(Path(u"big.png"_s), nullptr, 100, 100);
    // Counted with the FIFO there: written into, it gets bare line feeds.
    QCOMPARE(::mkfifo(QFile::encodeName(Path(u"out.fifo"_s)).constData(), 0600), 0);
    const Run dry = Start({u"-n"_s, u"-o"_s, u"out.fifo"_s, u"big.png"_s});
    static const QRegularExpression counted(u"^out.fifo: (\\d+) bytes\n"_s);
    const QRegularExpressionMatch match = counted.match(QString::fromUtf8(dry.out));
    QVERIFY2(match.hasMatch(), dry.out.constData());

    static const QRegularExpression bar(u"\\] \\d+/100 big\\.png"_s);
    const HeldRun run = RunHeldByFifo(script, m_dir->path(), command, bar);
    QVERIFY2(run.shown, run.terminal.constData());
    QCOMPARE(run.code, 0);
    QCOMPARE(run.written.size(), match.captured(1).toLongLong());
    QCOMPARE(run.written.count('\n'), 100 * 2 + 2);
    QVERIFY(!run.written.contains('\r'));
}

namespace {

// True when the process has a file open for writing in folder: a conversion is under way there.
bool WritingInto(qint64 pid, const QString &folder)
{
    const QString fds = u"/proc/%1/fd"_s.arg(pid);
    for (const QString &fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFileInfo(fds + u'/' + fd).symLinkTarget();
        if (target.startsWith(folder + u'/') && !target.endsWith(u".png"_s))
            return true;
    }
    return false;
}

} // namespace

// In terminal mode two rows of elements make a line: the bar counts the lines, never more than
// there are. The conversion is held by a FIFO read only once the bar has shown.
void TestCliTerminal::terminalModeBarCountsLines()
{
    const QString script = QStandardPaths::findExecutable(u"script"_s);
    if (script.isEmpty())
        QSKIP("no script(1) to provide a terminal");
    // 200 rows of alternating colours: 100 lines of about 2 kB, far more than a FIFO holds.
    SavePicture(Path(u"big.png"_s), nullptr, 200, 200);
    static const QRegularExpression bar(u"\\] (\\d+)/(\\d+) big\\.png"_s);
    const HeldRun run = RunHeldByFifo(
        script, m_dir->path(),
        QStringLiteral(TAVOLINE_CONVERT_PATH " -m ansi --colors 16 --symbols half -o - big.png > out.fifo"),
        bar);
    QVERIFY2(run.shown, run.terminal.constData());
    QCOMPARE(run.code, 0);
    QCOMPARE(run.written.count('\n'), 100);
    for (const QRegularExpressionMatch &match : bar.globalMatch(QString::fromUtf8(run.terminal))) {
        QCOMPARE(match.captured(2).toInt(), 100);
        QVERIFY2(match.captured(1).toInt() <= 100, qPrintable(match.captured(0)));
    }
}

void TestCliTerminal::interruptLeavesOnlyWholeOutputs()
{
    const QString folder = Path(u"many"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString canonical = QDir(folder).canonicalPath();
    QStringList pictures;
    for (int i = 0; i < 8; ++i) {
        pictures += u"p%1.png"_s.arg(i);
        SavePicture(folder + u'/' + pictures.last(), nullptr, 1000, 1000);
    }
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    process.start(QStringLiteral(TAVOLINE_CONVERT_PATH), {u"-j"_s, u"1"_s, u"-m"_s, u"table"_s, u"many"_s});
    QVERIFY(process.waitForStarted());
    const pid_t pid = pid_t(process.processId());

    // Freeze the program while it writes an output, so the signal is known to arrive mid-picture.
    bool caught = false;
    QDeadlineTimer deadline(60000);
    while (!caught && process.state() == QProcess::Running && !deadline.hasExpired()) {
        if (WritingInto(pid, canonical)) {
            ::kill(pid, SIGSTOP);
            QTest::qWait(20); // the stop takes effect
            caught = WritingInto(pid, canonical);
            if (!caught)
                ::kill(pid, SIGCONT);
        } else {
            QTest::qWait(1);
        }
    }
    if (!caught) {
        process.waitForFinished(60000);
        QSKIP("the run ended before it could be caught writing an output");
    }
    ::kill(pid, SIGINT);
    ::kill(pid, SIGCONT);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QVERIFY(process.readAllStandardError().contains("interrupted"));

    // Only pictures and complete outputs remain: no temporary files, no partial outputs, and the
    // picture that was being written gave none.
    const qint64 outputSize = 1000 * (1000 * 27 + 27 + 8) + 32 + 10;
    int outputs = 0;
    for (const QString &entry : Entries(folder)) {
        if (pictures.contains(entry))
            continue;
        ++outputs;
        QVERIFY2(entry.endsWith(u".png.html"_s) && pictures.contains(entry.chopped(5)), qPrintable(entry));
        QCOMPARE(QFileInfo(folder + u'/' + entry).size(), outputSize);
    }
    QVERIFY(outputs < pictures.size());
}

void TestCliTerminal::killedConversionLeavesNothing()
{
    // SIGKILL cannot be caught: whatever is being written at that moment must vanish by itself.
    const QString folder = Path(u"out"_s);
    QVERIFY(QDir().mkpath(folder));
    SavePicture(Path(u"large.png"_s), nullptr, 2000, 2000);
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    process.start(QStringLiteral(TAVOLINE_CONVERT_PATH),
                  {u"-m"_s, u"table"_s, u"-d"_s, u"out"_s, u"large.png"_s});
    QVERIFY(process.waitForStarted());
    // Killed once the output is open, which its descriptor shows.
    const QString descriptors = u"/proc/%1/fd"_s.arg(process.processId());
    const QString prefix = QFileInfo(folder).canonicalFilePath() + u'/';
    const auto writing = [&] {
        for (const QString &fd :
             QDir(descriptors).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            if (QFile::symLinkTarget(descriptors + u'/' + fd).startsWith(prefix))
                return true;
        }
        return false;
    };
    // Looked for every millisecond: the whole output takes only a tenth of a second or so to write.
    QElapsedTimer waited;
    waited.start();
    bool finished = false;
    while (!writing() && !(finished = process.waitForFinished(1)) && waited.elapsed() < 60000) {
    }
    QVERIFY2(!finished, "the conversion ended before its output was seen open");
    QCOMPARE(process.state(), QProcess::Running);
    ::kill(pid_t(process.processId()), SIGKILL);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(Entries(folder), QStringList());
}

void TestCliTerminal::closedStandardDescriptors_data()
{
    QTest::addColumn<int>("fd");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("standard input") << 0 << QStringList{u"a.png"_s};
    QTest::newRow("standard output") << 1 << QStringList{u"-o"_s, u"-"_s, u"a.png"_s};
    QTest::newRow("standard error") << 2 << QStringList{u"a.png"_s};
}

// Started with one of descriptors 0 to 2 closed, the program finds /dev/null there: nothing of
// its own (Qt's event descriptor, an output file) takes the number and receives what was meant
// for the standard stream.
void TestCliTerminal::closedStandardDescriptors()
{
    QFETCH(int, fd);
    QFETCH(QStringList, arguments);
    QProcess process;
    process.setChildProcessModifier([fd] { ::close(fd); });
    const Run run = Start(arguments, &process);
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(run.err, QByteArray());
    if (fd != 1)
        QCOMPARE(ReadAll(Path(u"a.png.html"_s)), Crlf(HtmlText(50, 10, "0")));
}

void TestCliTerminal::ansi_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("expected"); // standard output

    // a.png is one row: black, white. Half blocks with no row below keep the terminal's background.
    const QByteArray upper = "\xE2\x96\x80";
    QTest::newRow("16 colours") << QStringList{u"--colors=16"_s, u"--symbols=half"_s}
                                << "\x1b[30m" + upper + "\x1b[97m" + upper + "\x1b[0m\n";
    QTest::newRow("256 colours, fill")
        << QStringList{u"--colors"_s, u"256"_s, u"--symbols"_s, u"fill"_s, u"-f"_s, u"中"_s}
        << QByteArray("\x1b[38;5;16m中\x1b[38;5;231m中\x1b[0m\n");
    QTest::newRow("full colour, inverted ramp")
        << QStringList{u"--colors=full"_s, u"--symbols=ramp"_s, u"--invert"_s}
        << QByteArray("\x1b[38;2;0;0;0m \x1b[38;2;255;255;255m#\x1b[0m\n");
    QTest::newRow("no colour") << QStringList{u"--colors=none"_s, u"--symbols=half"_s}
                               << QByteArray(upper + " \n");
    QTest::newRow("txt, inverted") << QStringList{u"--invert"_s} << QByteArray(" #\n");
    // Matched symbols: a flat cell is a space on its colour, the foreground left as it was.
    QTest::newRow("blocks, full colour") << QStringList{u"--colors=full"_s, u"--symbols=blocks"_s}
                                         << QByteArray("\x1b[48;2;0;0;0m \x1b[48;2;255;255;255m \x1b[0m\n");
    QTest::newRow("blocks, 256 colours") << QStringList{u"--colors=256"_s, u"--symbols=blocks"_s}
                                         << QByteArray("\x1b[48;5;16m \x1b[48;5;231m \x1b[0m\n");
    QTest::newRow("sextants, 16 colours") << QStringList{u"--colors=16"_s, u"--symbols=sextants"_s}
                                          << QByteArray("\x1b[40m \x1b[107m \x1b[0m\n");
    // Without colours the ink is dark, or light when inverted.
    const QByteArray full = "\xE2\x96\x88";
    QTest::newRow("blocks, no colour")
        << QStringList{u"--colors=none"_s, u"--symbols=blocks"_s} << QByteArray(full + " \n");
    QTest::newRow("txt, blocks, inverted")
        << QStringList{u"--symbols=blocks"_s, u"--invert"_s} << QByteArray(" " + full + "\n");
    // The ramp on its cell's colour, drawn halfway to white on dark cells and to black on light.
    QTest::newRow("ramp on the picture")
        << QStringList{u"--colors=full"_s, u"--symbols=ramp"_s, u"--fill-background"_s}
        << QByteArray("\x1b[38;2;127;127;127;48;2;0;0;0m#\x1b[48;2;255;255;255m \x1b[0m\n");
}

// Terminal lines go to standard output; with --output-dir into PICTURE.ans files, with the
// files' CR LF line ends.
void TestCliTerminal::ansi()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, expected);
    const QString mode = QByteArray(QTest::currentDataTag()).startsWith("txt") ? u"txt"_s : u"ansi"_s;
    const QStringList arguments = QStringList{u"-m"_s, mode} + options;

    Run run = Start(arguments + QStringList{u"-o"_s, u"-"_s, u"a.png"_s});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, expected);
    QCOMPARE(run.err, QByteArray());
    if (mode == u"txt")
        return;

    run = Start(arguments + QStringList{u"a.png"_s});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, expected);
    run = Start(arguments + QStringList{u"a.png"_s, u"a.png"_s, u"./a.png"_s});
    QCOMPARE(run.out, expected); // named twice, converted once

    QVERIFY(QDir().mkpath(Path(u"out"_s)));
    run = Start(arguments + QStringList{u"-d"_s, u"out"_s, u"a.png"_s});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(ReadAll(Path(u"out/a.png.ans"_s)), Crlf(expected));
    // --info counts what goes to standard output.
    run = Start(arguments + QStringList{u"--info"_s, u"a.png"_s});
    QCOMPARE(QString::fromUtf8(run.out),
             u"2 x 1, image/png, output 2 x 1, %1 bytes\n"_s.arg(expected.size()));
}

// A cell whose left half is red and right half blue is a left half block in those colours.
void TestCliTerminal::matchedShape()
{
    QImage edge(8, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x)
            edge.setPixel(x, y, x < 4 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    }
    QVERIFY(edge.save(Path(u"edge.png"_s)));
    const Run run = Start({u"-m"_s, u"ansi"_s, u"--colors=full"_s, u"--symbols=blocks"_s, u"-W"_s, u"1"_s,
                           u"-H"_s, u"1"_s, u"edge.png"_s});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, QByteArray("\x1b[38;2;255;0;0;48;2;0;0;255m\xE2\x96\x8C\x1b[0m\n"));
}

// Ctrl-C in the middle of a picture: what was written ends with the colours reset.
void TestCliTerminal::interruptedAnsiLeavesTerminalReset()
{
    QImage noise(1200, 1200, QImage::Format_RGB32);
    quint32 state = 1;
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            noise.setPixel(x, y, state >> 8);
        }
    }
    QVERIFY(noise.save(Path(u"noise.png"_s)));

    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral(TAVOLINE_CONVERT_PATH),
                  {u"-m"_s, u"ansi"_s, u"--colors=full"_s, u"noise.png"_s});
    QVERIFY(process.waitForStarted());
    const pid_t pid = pid_t(process.processId());
    // Stopped once it has written something: the signal then comes mid-picture.
    QByteArray out;
    while (out.isEmpty() && process.state() == QProcess::Running)
        if (process.waitForReadyRead(60000))
            out += process.readAllStandardOutput();
    ::kill(pid, SIGSTOP);
    if (process.state() != QProcess::Running)
        QSKIP("the run ended before it could be interrupted");
    ::kill(pid, SIGINT);
    ::kill(pid, SIGCONT);
    QVERIFY(process.waitForFinished(60000));
    out += process.readAllStandardOutput();
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QVERIFY(process.readAllStandardError().contains("interrupted"));
    const qsizetype fullSize = 600 * (qsizetype(1200) * 3 + 4 + 1);
    QVERIFY2(out.size() > 0 && out.size() < fullSize, QByteArray::number(out.size()).constData());
    // The last escape sequence written puts the colours back, and nothing coloured follows it.
    const qsizetype lastEscape = out.lastIndexOf("\x1b[");
    QVERIFY(lastEscape >= 0);
    QCOMPARE(out.mid(lastEscape), QByteArray("\x1b[0m\n"));
}

namespace {

// Runs the program on a pseudo-terminal of columns x rows (0 x 0: one that tells no size, as a
// serial console) with COLUMNS set to columnsVariable (unset when empty), LINES unset. Returns
// what the terminal shows, with the terminal's CR LF line ends made bare again.
Run RunOnTerminal(const QString &folder, const QStringList &arguments, int columns, int rows,
                  const QByteArray &columnsVariable)
{
    // Everything the child needs is made before the fork: after it only exec is called.
    QList<QByteArray> argumentBytes{QByteArrayLiteral(TAVOLINE_CONVERT_PATH)};
    for (const QString &argument : arguments)
        argumentBytes += argument.toUtf8();
    std::vector<char *> argv;
    for (QByteArray &argument : argumentBytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    QList<QByteArray> environmentBytes;
    for (char **entry = environ; *entry; ++entry) {
        const QByteArray variable(*entry);
        if (!variable.startsWith("COLUMNS=") && !variable.startsWith("LINES="))
            environmentBytes += variable;
    }
    if (!columnsVariable.isEmpty())
        environmentBytes += "COLUMNS=" + columnsVariable;
    std::vector<char *> envp;
    for (QByteArray &variable : environmentBytes)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    const QByteArray directory = QFile::encodeName(folder);

    Run run;
    winsize size = {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
    if (pid < 0)
        return run;
    if (pid == 0) {
        if (::chdir(directory.constData()) == 0)
            ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n > 0)
            run.out.append(buffer, n);
        else if (n == 0 || errno != EINTR)
            break; // EIO: the program has ended and closed its side
    }
    ::close(terminal);
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.code = WEXITSTATUS(status);
    run.out.replace("\r\n", "\n");
    return run;
}

} // namespace

void TestCliTerminal::fitsTheTerminal_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QByteArray>("columnsVariable");
    QTest::addColumn<QSize>("expected"); // characters per line and lines

    // A 400 x 300 picture. Half blocks show square pixels two to a line: 32 x 24 fits in 40 x 12.
    const QStringList ansi{u"-m"_s, u"ansi"_s, u"--colors=none"_s, u"--symbols=half"_s};
    QTest::newRow("ansi: columns and rows less one") << ansi << 40 << 13 << QByteArray() << QSize(32, 12);
    QTest::newRow("ansi: columns") << ansi << 40 << 100 << QByteArray("20") << QSize(40, 15);
    // A wide fill character takes two columns and is about square.
    QTest::newRow("ansi, wide fill") << QStringList{u"-m"_s, u"ansi"_s, u"--colors=16"_s, u"--symbols=fill"_s,
                                                    u"-f"_s, u"中"_s}
                                     << 40 << 100 << QByteArray() << QSize(40, 15);
    QTest::newRow("ansi, ramp: cells twice as tall")
        << QStringList{u"-m"_s, u"ansi"_s, u"--colors=none"_s, u"--symbols=ramp"_s} << 40 << 100
        << QByteArray() << QSize(40, 15);
    QTest::newRow("ansi, blocks: cells twice as tall")
        << QStringList{u"-m"_s, u"ansi"_s, u"--colors=full"_s, u"--symbols=blocks"_s} << 40 << 100
        << QByteArray() << QSize(40, 15);
    // A terminal that tells no size: COLUMNS, else 80 columns, and no limit on the rows.
    QTest::newRow("size 0: COLUMNS") << ansi << 0 << 0 << QByteArray("50") << QSize(50, 19);
    QTest::newRow("size 0: 80 columns") << ansi << 0 << 0 << QByteArray() << QSize(80, 30);
    QTest::newRow("size 0, COLUMNS not a number") << ansi << 0 << 0 << QByteArray("wide") << QSize(80, 30);
    // The other modes fit the width only.
    const QStringList txt{u"-m"_s, u"txt"_s, u"-o"_s, u"-"_s};
    QTest::newRow("txt: columns") << txt << 60 << 10 << QByteArray() << QSize(60, 23);
    QTest::newRow("txt, no fit") << txt + QStringList{u"--no-fit"_s} << 60 << 10 << QByteArray()
                                 << QSize(400, 300);
    QTest::newRow("ansi, no fit") << ansi + QStringList{u"--no-fit"_s} << 60 << 10 << QByteArray()
                                  << QSize(400, 150);
    // A size option wins.
    QTest::newRow("ansi, width") << ansi + QStringList{u"-W"_s, u"100"_s} << 40 << 13 << QByteArray()
                                 << QSize(100, 38);
    QTest::newRow("ansi, fit") << ansi + QStringList{u"--fit=30x30"_s} << 40 << 13 << QByteArray()
                               << QSize(30, 12);
    QTest::newRow("txt, height") << txt + QStringList{u"-H"_s, u"5"_s} << 40 << 13 << QByteArray()
                                 << QSize(13, 5);
}

// Output to a terminal is fitted to it; the same run into a pipe keeps one element per pixel.
void TestCliTerminal::fitsTheTerminal()
{
    QFETCH(QStringList, options);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(QByteArray, columnsVariable);
    QFETCH(QSize, expected);
    SavePicture(Path(u"p.png"_s), nullptr, 400, 300);

    const Run run =
        RunOnTerminal(m_dir->path(), options + QStringList{u"p.png"_s}, columns, rows, columnsVariable);
    QCOMPARE(run.code, 0);
    QList<QByteArray> lines = run.out.split('\n');
    QCOMPARE(lines.takeLast(), QByteArray());
    QCOMPARE(lines.size(), expected.height());
    // Terminal columns: escapes take none, a wide character two.
    static const QRegularExpression escape(u"\x1b\\[[0-9;]*m"_s);
    for (const QByteArray &line : lines) {
        const QString shown = QString::fromUtf8(line).remove(escape);
        QCOMPARE(shown.size() * (shown.contains(u"中"_s) ? 2 : 1), expected.width());
    }

    if (options.contains(u"-W"_s) || options.contains(u"-H"_s) || options.contains(u"--fit=30x30"_s))
        return;
    const Run piped = Start(options + QStringList{u"p.png"_s});
    QCOMPARE(piped.code, 0);
    QCOMPARE(piped.out.count('\n'),
             options.contains(u"txt"_s) || !options.contains(u"--symbols=half"_s) ? 300 : 150);
}

// The first SIGINT ends every phase, here while the picture still arrives on standard input (the
// program waits in its read): it dies of the signal and writes nothing.
void TestCliTerminal::interruptWhileReadingStandardInput()
{
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    process.start(QStringLiteral(TAVOLINE_CONVERT_PATH), {u"-o"_s, u"out.html"_s, u"-"_s});
    QVERIFY(process.waitForStarted());
    process.write(QByteArray("\x89PNG\r\n\x1a\n", 8));
    QVERIFY(process.waitForBytesWritten(60000));
    const QString waitsIn = u"/proc/%1/wchan"_s.arg(process.processId());
    QVERIFY(WaitUntil([&] { return ReadAll(waitsIn).contains("pipe_read"); }, 60000));
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(Entries(m_dir->path()), QStringList{u"a.png"_s});
}

QTEST_GUILESS_MAIN(TestCliTerminal)
#include "tst_CliTerminal.moc"
