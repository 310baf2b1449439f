#include "OrientedPictures.h"
#include "TestFiles.h"
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace Qt::StringLiterals;

using TestFiles::Entries;

namespace {

struct Run
{
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// One row of a black pixel and then a white one: the smallest picture that shows every part
// of each format.
void SavePicture(const QString &path, const char *format = nullptr, int width = 2, int height = 1)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    }
    QVERIFY(image.save(path, format));
}

void SaveText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), text.size());
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QByteArray Crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

QByteArray HtmlText(int lineHeight, int fontSize, const QByteArray &fill)
{
    return "<font style=\"line-height:" + QByteArray::number(lineHeight) +
           "%;font-size:" + QByteArray::number(fontSize) + "px;\">\n<Font Color = \"#000000\">" + fill +
           "</Font><Font Color = \"#FFFFFF\">" + fill + "</Font>\n<br>\n</font>\n";
}

// Standard error without the summary line that closes runs of more than one picture.
QByteArray WithoutSummary(const QByteArray &err)
{
    static const QRegularExpression summary(
        u"^tavoline-convert: \\d+ converted, \\d+ failed, \\d+ skipped, \\d+ bytes written, \\d+\\.\\d\\d s\n"_s,
        QRegularExpression::MultilineOption);
    return QString::fromUtf8(err).remove(summary).toUtf8();
}

const QByteArray TableText = "<table cellspacing=0 border=0>\n<tr style=\"height:2px;\">\n"
                             "<td bgcolor=\"#000000\"></td><td bgcolor=\"#FFFFFF\"></td>\n</tr>\n</table>\n";

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private:
    Run Start(const QStringList &arguments, QProcess *process = nullptr, const QByteArray *input = nullptr);
    QString Path(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    void init();
    void helpAndVersion();
    void outputs_data();
    void outputs();
    void exitCodes_data();
    void exitCodes();
    void fillBytes_data();
    void fillBytes();
    void folder();
    void outputDir();
    void outputFile();
    void info();
    void failureKeepsEarlierOutput();
    void writeFailureKeepsEarlierOutput();
    void progressOnlyOnTerminal();
    void oneLongConversionShowsItsRows_data();
    void oneLongConversionShowsItsRows();
    void interruptLeavesOnlyWholeOutputs();
    void pictureBombsFailAtOnce_data();
    void namesThatAreNotUtf8AreReported();
    void pictureBombsFailAtOnce();
    void deviceTargets_data();
    void deviceTargets();
    void standardOutputFileIsAppendedTo();
    void fileSizeLimitIsAnOrdinaryFailure();
    void killedConversionLeavesNothing();
    void standardOutputStreams_data();
    void standardOutputStreams();
    void standardOutputFailures();
    void sizeOptions_data();
    void sizeOptions();
    void standardInput_data();
    void standardInput();
    void recursiveTree();
    void dryRunTotalsEqualWritten_data();
    void dryRunTotalsEqualWritten();
    void page();
    void ansi_data();
    void ansi();
    void interruptedAnsiLeavesTerminalReset();
    void fitsTheTerminal_data();
    void fitsTheTerminal();
    void imagePluginsOnlyForOtherFormats_data();
    void imagePluginsOnlyForOtherFormats();
    void orientation();
    void transparency_data();
    void transparency();
    void damagedPictures_data();
    void damagedPictures();
    void unwrittenRowsNeverLeak();
    void pixelLimit_data();
    void pixelLimit();
    void compressedTextChunksAreSkipped();
    void closedStandardDescriptors_data();
    void closedStandardDescriptors();
};

Run TestCli::Start(const QStringList &arguments, QProcess *process, const QByteArray *input)
{
    QProcess local;
    QProcess &p = process ? *process : local;
    p.setWorkingDirectory(m_dir->path());
    if (!input)
        p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral(TAVOLINE_CONVERT_PATH), arguments);
    if (input) {
        p.waitForStarted();
        p.write(*input);
        p.closeWriteChannel();
    }
    Run run;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return run;
    run.code = p.exitCode();
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

void TestCli::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    SavePicture(Path(u"a.png"_s));
}

void TestCli::helpAndVersion()
{
    Run run = Start({u"--version"_s});
    QCOMPARE(run.code, 0);
    QVERIFY(run.out.startsWith("tavoline-convert 1.0\n"));
    QVERIFY(run.out.contains("\nLicense MIT: "));

    run = Start({u"-h"_s});
    QCOMPARE(run.code, 0);
    QVERIFY(run.out.startsWith("Usage: tavoline-convert [options] PICTURE|FOLDER...\n"));
    for (const char *option : {"--mode", "--fill", "--font-size", "--output ", "--output-dir", "--jobs",
                               "--info", "--width", "--height", "--fit", "--cell-aspect", "--upscale",
                               "--page", "--background", "--recursive", "--dry-run"})
        QVERIFY2(run.out.contains(option), option);
    QCOMPARE(run.err, QByteArray());
}

void TestCli::outputs_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("outputName");
    QTest::addColumn<QByteArray>("expected"); // with bare line feeds

    QTest::newRow("html defaults") << QStringList() << u"a.png.html"_s << HtmlText(50, 10, "0");
    QTest::newRow("html fill ab, size 24") << QStringList{u"-f"_s, u"ab"_s, u"--font-size"_s, u"24"_s}
                                           << u"a.png.html"_s << HtmlText(50, 24, "a");
    QTest::newRow("html Chinese fill, size below 2") << QStringList{u"--fill"_s, u"中文"_s, u"-s"_s, u"-3"_s}
                                                     << u"a.png.html"_s << HtmlText(100, 2, "\xE4\xB8\xAD");
    QTest::newRow("html fill <") << QStringList{u"-f<"_s} << u"a.png.html"_s << HtmlText(50, 10, "<");
    QTest::newRow("table") << QStringList{u"-m"_s, u"table"_s, u"-f"_s, u""_s} << u"a.png.html"_s
                           << TableText;
    QTest::newRow("txt") << QStringList{u"--mode=txt"_s} << u"a.png.txt"_s << QByteArray("# \n");
}

void TestCli::outputs()
{
    QFETCH(QStringList, options);
    QFETCH(QString, outputName);
    QFETCH(QByteArray, expected);

    const Run toFile = Start(options + QStringList{u"a.png"_s});
    QCOMPARE(toFile.code, 0);
    QCOMPARE(toFile.err, QByteArray());
    QCOMPARE(ReadAll(Path(outputName)), Crlf(expected));
    QCOMPARE(Entries(m_dir->path()), QStringList({u"a.png"_s, outputName}));

    const Run toStdout = Start(options + QStringList{u"-o"_s, u"-"_s, u"a.png"_s});
    QCOMPARE(toStdout.code, 0);
    QCOMPARE(toStdout.out, expected);
}

void TestCli::exitCodes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message"); // part of standard error; empty: standard error is empty

    auto row = [](const char *name, const QStringList &arguments, int code, const QString &message = {}) {
        QTest::newRow(name) << arguments << code << message;
    };
    row("picture", {u"a.png"_s}, 0);
    row("two pictures", {u"a.png"_s, u"b.bmp"_s}, 0);
    row("picture named twice", {u"a.png"_s, u"./a.png"_s}, 0);
    row("empty fill, table mode", {u"-m"_s, u"table"_s, u"-f"_s, u""_s, u"a.png"_s}, 0);
    row("empty fill, txt mode", {u"-m"_s, u"txt"_s, u"--fill="_s, u"a.png"_s}, 0);
    row("one job", {u"-j"_s, u"1"_s, u"a.png"_s, u"b.bmp"_s}, 0);

    row("not a picture", {u"note.txt"_s}, 1, u"note.txt: not a picture"_s);
    row("missing picture", {u"gone.png"_s}, 1, u"gone.png: no such file"_s);
    row("one of two fails", {u"a.png"_s, u"note.txt"_s}, 1, u"note.txt: not a picture"_s);
    row("output folder missing", {u"-d"_s, u"nowhere"_s, u"a.png"_s}, 1,
        u"nowhere: output folder does not exist"_s);
    row("output folder is a file", {u"-d"_s, u"note.txt"_s, u"a.png"_s}, 1, u"note.txt: not a folder"_s);
    row("output onto the picture", {u"-o"_s, u"./a.png"_s, u"a.png"_s}, 1, u"would replace the picture"_s);

    row("no picture", {}, 2, u"no picture given"_s);
    row("empty picture name", {u""_s}, 2, u"a picture name is empty"_s);
    row("width above the picture's", {u"-W"_s, u"9"_s, u"a.png"_s}, 0,
        u"a.png: kept at the picture's 2 x 1; --upscale enlarges"_s);
    row("fit above the picture's", {u"--fit"_s, u"90x90"_s, u"-m"_s, u"txt"_s, u"a.png"_s}, 0,
        u"a.png: kept at the picture's 2 x 1; --upscale enlarges"_s);
    row("width below the picture's", {u"-W"_s, u"1"_s, u"a.png"_s}, 0);
    row("unknown option", {u"--colour"_s, u"a.png"_s}, 2, u"colour"_s);
    row("unknown mode", {u"-m"_s, u"pdf"_s, u"a.png"_s}, 2, u"unknown mode 'pdf'"_s);
    row("empty fill, html mode", {u"-f"_s, u""_s, u"a.png"_s}, 2, u"fill character must not be empty"_s);
    row("font size not a number", {u"-s"_s, u"ten"_s, u"a.png"_s}, 2, u"font size 'ten'"_s);
    row("zero jobs", {u"-j"_s, u"0"_s, u"a.png"_s}, 2, u"jobs '0'"_s);
    row("jobs not a number", {u"--jobs=many"_s, u"a.png"_s}, 2, u"jobs 'many'"_s);
    row("option value missing", {u"a.png"_s, u"-m"_s}, 2, u"missing value after '-m'"_s);
    row("unexpected value", {u"--info=yes"_s, u"a.png"_s}, 2, u"unexpected value after '--info'"_s);
    row("width too large", {u"-W"_s, u"2000000"_s, u"a.png"_s}, 2,
        u"width '2000000' is above the largest size"_s);
    row("width zero", {u"-W"_s, u"0"_s, u"a.png"_s}, 2, u"width '0' is not a positive number"_s);
    row("height not a number", {u"--height=tall"_s, u"a.png"_s}, 2,
        u"height 'tall' is not a positive number"_s);
    row("fit without x", {u"--fit"_s, u"200"_s, u"a.png"_s}, 2, u"fit '200' is not a size"_s);
    row("fit zero", {u"--fit"_s, u"0x10"_s, u"a.png"_s}, 2, u"fit '0x10' is not a size"_s);
    row("fit and width", {u"--fit"_s, u"20x10"_s, u"-W"_s, u"5"_s, u"a.png"_s}, 2, u"cannot be combined"_s);
    row("cell aspect zero", {u"--cell-aspect"_s, u"0"_s, u"a.png"_s}, 2, u"cell aspect '0'"_s);
    row("cell aspect not a number", {u"--cell-aspect"_s, u"half"_s, u"a.png"_s}, 2, u"cell aspect 'half'"_s);
    row("background without page", {u"--background"_s, u"red"_s, u"a.png"_s}, 0);
    row("background in txt mode", {u"--background"_s, u"#fff"_s, u"-m"_s, u"txt"_s, u"a.png"_s}, 0);
    row("background not a colour, no page", {u"--background"_s, u"nocolour"_s, u"a.png"_s}, 2,
        u"is not a colour name"_s);
    row("background not a colour", {u"--page"_s, u"--background"_s, u"red;}</style>"_s, u"a.png"_s}, 2,
        u"is not a colour name"_s);
    row("background #rrggbbaa", {u"--page"_s, u"--background"_s, u"#11223344"_s, u"a.png"_s}, 2,
        u"is not a colour name"_s);
    row("page in txt mode", {u"--page"_s, u"-m"_s, u"txt"_s, u"a.png"_s}, 2, u"not txt"_s);
    row("info and dry run", {u"--info"_s, u"-n"_s, u"a.png"_s}, 2, u"cannot be combined"_s);
    row("standard input and a picture", {u"-"_s, u"a.png"_s}, 2, u"must be the only picture"_s);
    row("standard input and output folder", {u"-d"_s, u"."_s, u"-"_s}, 2, u"use --output"_s);
    row("standard input empty", {u"-"_s}, 1, u"standard input is empty"_s);
    row("page, named colour", {u"--page"_s, u"--background"_s, u"DarkSlateGray"_s, u"a.png"_s}, 0);
    row("width with upscale", {u"-W"_s, u"9"_s, u"--upscale"_s, u"a.png"_s}, 0);
    row("output with two pictures", {u"-o"_s, u"x.html"_s, u"a.png"_s, u"b.bmp"_s}, 2,
        u"exactly one picture"_s);
    row("output with a folder", {u"-o"_s, u"x.html"_s, u"pics"_s}, 2, u"not a folder: pics"_s);
    row("output and output folder", {u"-o"_s, u"x.html"_s, u"-d"_s, u"."_s, u"a.png"_s}, 2,
        u"cannot be combined"_s);
    row("info with output", {u"--info"_s, u"-o"_s, u"-"_s, u"a.png"_s}, 2, u"cannot be combined"_s);

    row("ansi", {u"-m"_s, u"ansi"_s, u"a.png"_s}, 0);
    row("ansi, two pictures", {u"-m"_s, u"ansi"_s, u"a.png"_s, u"b.bmp"_s}, 0);
    row("ansi, empty folder", {u"-m"_s, u"ansi"_s, u"pics"_s}, 0);
    row("ansi, not a picture", {u"-m"_s, u"ansi"_s, u"note.txt"_s}, 1, u"note.txt: not a picture"_s);
    row("ansi, empty fill unused", {u"-m"_s, u"ansi"_s, u"-f"_s, u""_s, u"a.png"_s}, 0);
    row("ansi, empty fill", {u"-m"_s, u"ansi"_s, u"--symbols=fill"_s, u"-f"_s, u""_s, u"a.png"_s}, 2,
        u"fill character must not be empty"_s);
    row("colors unknown", {u"-m"_s, u"ansi"_s, u"--colors"_s, u"8"_s, u"a.png"_s}, 2,
        u"unknown colors '8' (use full, 256, 16 or none)"_s);
    row("colors empty", {u"-m"_s, u"ansi"_s, u"--colors="_s, u"a.png"_s}, 2, u"unknown colors ''"_s);
    row("symbols unknown", {u"-m"_s, u"ansi"_s, u"--symbols"_s, u"quarter"_s, u"a.png"_s}, 2,
        u"unknown symbols 'quarter' (use half, fill or ramp)"_s);
    row("colors without ansi", {u"--colors"_s, u"256"_s, u"a.png"_s}, 2, u"--colors needs -m ansi"_s);
    row("symbols without ansi", {u"-m"_s, u"txt"_s, u"--symbols"_s, u"ramp"_s, u"a.png"_s}, 2,
        u"--symbols needs -m ansi"_s);
    row("page in ansi mode", {u"-m"_s, u"ansi"_s, u"--page"_s, u"a.png"_s}, 2,
        u"--page wraps html and table output, not ansi"_s);
    row("invert in html mode", {u"--invert"_s, u"a.png"_s}, 2, u"txt and ansi modes only"_s);
    row("invert in txt mode", {u"-m"_s, u"txt"_s, u"--invert"_s, u"a.png"_s}, 0);
    row("no fit with a width", {u"--no-fit"_s, u"-W"_s, u"3"_s, u"a.png"_s}, 2, u"cannot be combined"_s);
}

void TestCli::exitCodes()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, message);
    SavePicture(Path(u"b.bmp"_s));
    SaveText(Path(u"note.txt"_s), "not a picture\n");
    QVERIFY(QDir().mkpath(Path(u"pics"_s)));

    const Run run = Start(arguments);
    QCOMPARE(run.code, code);
    if (message.isEmpty())
        QCOMPARE(WithoutSummary(run.err), QByteArray());
    else
        QVERIFY2(QString::fromUtf8(run.err).contains(message), run.err.constData());
    // One style for every message: the program's name first, no full stop at the end.
    for (const QByteArray &line : run.err.split('\n')) {
        if (line.isEmpty())
            continue;
        QVERIFY2(line.startsWith("tavoline-convert: ") && !line.endsWith('.'), line.constData());
        QVERIFY2(!std::isupper(uchar(line.at(18))), line.constData());
    }
    if (code == 2)
        QVERIFY(!QFileInfo::exists(Path(u"a.png.html"_s)));
    if (code == 0 && arguments.contains(u"ansi"_s)) // to standard output, never into a file
        QVERIFY(!run.out.isEmpty() || !arguments.contains(u"a.png"_s));
    else if (code == 0 && arguments.contains(u"a.png"_s))
        QVERIFY(QFileInfo::exists(Path(arguments.contains(u"txt"_s) ? u"a.png.txt"_s : u"a.png.html"_s)));
    if (arguments.contains(u"ansi"_s))
        QCOMPARE(Entries(m_dir->path()), QStringList({u"a.png"_s, u"b.bmp"_s, u"note.txt"_s, u"pics"_s}));
    QCOMPARE(ReadAll(Path(u"a.png"_s)).left(4), QByteArray("\x89PNG"));
}

// The fill is checked on the bytes as typed; QProcess cannot pass bytes that are not UTF-8, so
// the shell's printf makes them.
void TestCli::fillBytes_data()
{
    QTest::addColumn<QString>("printfFormat");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("fill");

    QTest::newRow("stray continuation byte") << u"\\200"_s << 2 << QByteArray();
    QTest::newRow("lead byte alone") << u"\\344"_s << 2 << QByteArray();
    QTest::newRow("truncated sequence") << u"\\344\\270"_s << 2 << QByteArray();
    QTest::newRow("valid then invalid") << u"a\\377"_s << 2 << QByteArray();
    QTest::newRow("replacement character typed") << u"\\357\\277\\275"_s << 0 << QByteArray("\xEF\xBF\xBD");
    QTest::newRow("four-byte character") << u"\\360\\237\\231\\202"_s << 0 << QByteArray("\xF0\x9F\x99\x82");
}

void TestCli::fillBytes()
{
    QFETCH(QString, printfFormat);
    QFETCH(int, code);
    QFETCH(QByteArray, fill);

    const QString sh = QStandardPaths::findExecutable(u"sh"_s);
    if (sh.isEmpty())
        QSKIP("no sh");
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    process.start(sh, {u"-c"_s, u"exec \"$0\" -f \"$(printf '%1')\" -o - a.png"_s.arg(printfFormat),
                       QStringLiteral(TAVOLINE_CONVERT_PATH)});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), code);
    const QByteArray out = process.readAllStandardOutput();
    if (code == 0)
        QCOMPARE(out, HtmlText(100, 10, fill));
    else
        QVERIFY(process.readAllStandardError().contains("not valid UTF-8"));
}

void TestCli::folder()
{
    const QString folder = Path(u"pictures"_s);
    QVERIFY(QDir().mkpath(folder + u"/sub"_s));
    SavePicture(folder + u"/b.bmp"_s);
    SavePicture(folder + u"/c.png"_s);
    SavePicture(folder + u"/.hidden.png"_s);
    SavePicture(folder + u"/sub/d.png"_s);
    SaveText(folder + u"/note.txt"_s, "not a picture\n");

    const Run run = Start({u"-j"_s, u"2"_s, u"-m"_s, u"txt"_s, u"pictures"_s, u"a.png"_s});
    QCOMPARE(run.code, 0);
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(err.contains(u"pictures/sub: skipped (folder)"_s), run.err.constData());
    QVERIFY2(err.contains(u"pictures/note.txt: skipped (not a picture)"_s), run.err.constData());
    QVERIFY2(err.contains(u"tavoline-convert: 4 converted, 0 failed, 2 skipped, 16 bytes written, "_s),
             run.err.constData());
    QCOMPARE(err.count(u'\n'), 3);
    QCOMPARE(Entries(folder), QStringList({u".hidden.png"_s, u".hidden.png.txt"_s, u"b.bmp"_s, u"b.bmp.txt"_s,
                                           u"c.png"_s, u"c.png.txt"_s, u"note.txt"_s, u"sub"_s}));
    QCOMPARE(Entries(folder + u"/sub"_s), QStringList{u"d.png"_s});
    QCOMPARE(ReadAll(folder + u"/b.bmp.txt"_s), QByteArray("# \r\n"));
    QCOMPARE(ReadAll(Path(u"a.png.txt"_s)), QByteArray("# \r\n"));
}

void TestCli::outputDir()
{
    QVERIFY(QDir().mkpath(Path(u"x"_s)));
    QVERIFY(QDir().mkpath(Path(u"y"_s)));
    QVERIFY(QDir().mkpath(Path(u"out"_s)));
    SavePicture(Path(u"x/b.png"_s));
    SavePicture(Path(u"y/b.png"_s));
    SavePicture(Path(u"y/c.tif"_s));

    Run run = Start({u"-d"_s, u"out"_s, u"-m"_s, u"table"_s, u"a.png"_s, u"y"_s});
    QCOMPARE(run.code, 0);
    QCOMPARE(Entries(Path(u"out"_s)), QStringList({u"a.png.html"_s, u"b.png.html"_s, u"c.tif.html"_s}));
    QCOMPARE(ReadAll(Path(u"out/c.tif.html"_s)), Crlf(TableText));
    QCOMPARE(Entries(Path(u"y"_s)), QStringList({u"b.png"_s, u"c.tif"_s}));
    QCOMPARE(Entries(m_dir->path()), QStringList({u"a.png"_s, u"out"_s, u"x"_s, u"y"_s}));

    // Two pictures of the same name would overwrite each other's output: the second one fails.
    QVERIFY(QFile::remove(Path(u"out/b.png.html"_s)));
    run = Start({u"-d"_s, u"out/"_s, u"x/b.png"_s, u"y/b.png"_s});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains("y/b.png: same output out/b.png.html as x/b.png"), run.err.constData());
    QCOMPARE(ReadAll(Path(u"out/b.png.html"_s)), Crlf(HtmlText(50, 10, "0")));
}

void TestCli::outputFile()
{
    QVERIFY(QDir().mkpath(Path(u"out"_s)));
    const Run run = Start({u"-m"_s, u"txt"_s, u"-o"_s, u"out/result"_s, u"a.png"_s});
    QCOMPARE(run.code, 0);
    QCOMPARE(ReadAll(Path(u"out/result"_s)), QByteArray("# \r\n"));
    QCOMPARE(Entries(Path(u"out"_s)), QStringList{u"result"_s});
    QCOMPARE(Entries(m_dir->path()), QStringList({u"a.png"_s, u"out"_s}));
}

void TestCli::info()
{
    SavePicture(Path(u"wide.bmp"_s), nullptr, 5, 3);
    Run run = Start({u"--info"_s, u"a.png"_s});
    QCOMPARE(run.code, 0);
    // The byte count is that of the output file the same options write (CR LF line ends).
    QCOMPARE(QString::fromUtf8(run.out),
             u"2 x 1, image/png, output 2 x 1, %1 bytes\n"_s.arg(Crlf(HtmlText(50, 10, "0")).size()));
    QCOMPARE(run.err, QByteArray());

    run = Start({u"--info"_s, u"-m"_s, u"table"_s, u"wide.bmp"_s, u"a.png"_s});
    QCOMPARE(run.code, 0);
    QCOMPARE(Start({u"-m"_s, u"table"_s, u"wide.bmp"_s}).code, 0);
    QCOMPARE(QString::fromUtf8(run.out), u"wide.bmp: 5 x 3, image/bmp, output 5 x 3, %1 bytes\n"
                                         u"a.png: 2 x 1, image/png, output 2 x 1, %2 bytes\n"_s
                                             .arg(QFileInfo(Path(u"wide.bmp.html"_s)).size())
                                             .arg(Crlf(TableText).size()));

    // With a size: three rows of a 5 x 3 picture at two rows per column give 5 x 1 of txt.
    run = Start({u"--info"_s, u"-m"_s, u"txt"_s, u"--width=5"_s, u"wide.bmp"_s});
    QCOMPARE(run.code, 0);
    QCOMPARE(QString::fromUtf8(run.out), u"5 x 3, image/bmp, output 5 x 2, 14 bytes\n"_s);
    run = Start({u"--info"_s, u"--page"_s, u"-W"_s, u"1"_s, u"a.png"_s});
    QCOMPARE(run.code, 0);
    QVERIFY2(run.out.startsWith("2 x 1, image/png, output 1 x 1, "), run.out.constData());
    QCOMPARE(Start({u"--page"_s, u"-W"_s, u"1"_s, u"a.png"_s}).code, 0);
    QVERIFY2(
        run.out.endsWith(", " + QByteArray::number(QFileInfo(Path(u"a.png.html"_s)).size()) + " bytes\n"),
        run.out.constData());

    QVERIFY(QDir().mkpath(Path(u"f/sub"_s)));
    SavePicture(Path(u"f/one.png"_s));
    SaveText(Path(u"f/note.txt"_s), "text");
    run = Start({u"--info"_s, u"-m"_s, u"txt"_s, u"f"_s});
    QCOMPARE(run.code, 0);
    QCOMPARE(QString::fromUtf8(run.out), u"f/one.png: 2 x 1, image/png, output 2 x 1, 4 bytes\n"_s);
    QVERIFY(run.err.contains("f/note.txt: skipped (not a picture)"));
    QVERIFY(run.err.contains("f/sub: skipped (folder)"));

    run = Start({u"--info"_s, u"f/note.txt"_s});
    QCOMPARE(run.code, 1);
    QCOMPARE(run.out, QByteArray());
    QVERIFY(run.err.contains("f/note.txt: not a picture"));
    QCOMPARE(Entries(Path(u"f"_s)), QStringList({u"note.txt"_s, u"one.png"_s, u"sub"_s}));
}

void TestCli::failureKeepsEarlierOutput()
{
    QCOMPARE(Start({u"a.png"_s}).code, 0);
    const QByteArray earlier = ReadAll(Path(u"a.png.html"_s));
    QCOMPARE(earlier, Crlf(HtmlText(50, 10, "0")));

    // The picture is replaced by text: its conversion fails and the earlier output stays.
    SaveText(Path(u"a.png"_s), "no longer a picture");
    Run run = Start({u"a.png"_s});
    QCOMPARE(run.code, 1);
    QVERIFY(run.err.contains("a.png: not a picture"));
    QCOMPARE(ReadAll(Path(u"a.png.html"_s)), earlier);

    // An output name taken by a folder cannot be written; the folder stays as it was.
    SavePicture(Path(u"b.png"_s));
    QVERIFY(QDir().mkpath(Path(u"b.png.txt/inside"_s)));
    run = Start({u"-m"_s, u"txt"_s, u"b.png"_s});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains("b.png: "), run.err.constData());
    QCOMPARE(Entries(Path(u"b.png.txt"_s)), QStringList{u"inside"_s});
    QCOMPARE(Entries(m_dir->path()), QStringList({u"a.png"_s, u"a.png.html"_s, u"b.png"_s, u"b.png.txt"_s}));
}

void TestCli::writeFailureKeepsEarlierOutput()
{
    // A file size limit stands in for a full disk: the output cannot grow beyond 64 KiB.
    SavePicture(Path(u"big.png"_s), nullptr, 300, 300);
    SaveText(Path(u"big.png.html"_s), "earlier output\n");
    QProcess process;
    process.setChildProcessModifier([] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    const Run run = Start({u"big.png"_s}, &process);
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains("big.png: "), run.err.constData());
    QCOMPARE(ReadAll(Path(u"big.png.html"_s)), QByteArray("earlier output\n"));
    QCOMPARE(Entries(m_dir->path()), QStringList({u"a.png"_s, u"big.png"_s, u"big.png.html"_s}));
}

void TestCli::progressOnlyOnTerminal()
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
void TestCli::oneLongConversionShowsItsRows_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("into a file") << QStringLiteral(TAVOLINE_CONVERT_PATH " -o out.fifo big.png");
    QTest::newRow("to standard output") << QStringLiteral(TAVOLINE_CONVERT_PATH " -o - big.png > out.fifo");
}

void TestCli::oneLongConversionShowsItsRows()
{
    QFETCH(QString, command);
    const QString script = QStandardPaths::findExecutable(u"script"_s);
    if (script.isEmpty())
        QSKIP("no script(1) to provide a terminal");
    // About 320 kB of output: far more than a FIFO holds.
    SavePicture(Path(u"big.png"_s), nullptr, 100, 100);
    const QByteArray fifo = QFile::encodeName(Path(u"out.fifo"_s));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);

    const Run dry = Start({u"-n"_s, u"-o"_s, u"out.fifo"_s, u"big.png"_s});
    static const QRegularExpression counted(u"^out.fifo: (\\d+) bytes\n"_s);
    const QRegularExpressionMatch match = counted.match(QString::fromUtf8(dry.out));
    QVERIFY2(match.hasMatch(), dry.out.constData());

    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    process.start(script, {u"-qec"_s, command, u"/dev/null"_s});
    QByteArray terminal;
    static const QRegularExpression bar(u"\\] \\d+/100 big\\.png"_s);
    const bool shown = QTest::qWaitFor(
        [&] {
            terminal += process.readAllStandardOutput();
            return bar.match(QString::fromUtf8(terminal)).hasMatch();
        },
        60000);

    // Read everything, whether the bar showed or not, so the program can finish.
    QVERIFY(::fcntl(reader, F_SETFL, 0) == 0);
    QByteArray written;
    char chunk[65536];
    for (ssize_t n; (n = ::read(reader, chunk, sizeof chunk)) > 0;)
        written.append(chunk, n);
    ::close(reader);
    QVERIFY(process.waitForFinished(60000));
    terminal += process.readAllStandardOutput();
    QVERIFY2(shown, terminal.constData());
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(written.size(), match.captured(1).toLongLong());
    QCOMPARE(written.count('\n'), 100 * 2 + 2);
    QVERIFY(!written.contains('\r'));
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

void TestCli::interruptLeavesOnlyWholeOutputs()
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

void TestCli::deviceTargets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err"); // why it failed; empty: standard error is empty

    QTest::newRow("null device") << u"null"_s << 0 << QByteArray() << QByteArray();
    QTest::newRow("full device") << u"full"_s << 1 << QByteArray() << QByteArray(std::strerror(ENOSPC));
    // Standard output is a pipe here: a link to it, as /dev/stdout is, is written through.
    QTest::newRow("link to standard output") << u"stdout"_s << 0 << QByteArray("# \n") << QByteArray();
}

void TestCli::deviceTargets()
{
    QFETCH(QString, name);
    QFETCH(int, code);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);

    // The targets are made in the test's folder, so a program that replaced them instead of
    // writing into them could never damage the machine's own /dev/null.
    QString target = name; // as given to the program, which runs in the test's folder
    const QByteArray path = QFile::encodeName(Path(name));
    QByteArray located = path;
    if (name == u"stdout") {
        QCOMPARE(::symlink("/proc/self/fd/1", path.constData()), 0);
    } else if (::mknod(path.constData(), S_IFCHR | 0666, makedev(1, name == u"null" ? 3 : 7)) != 0) {
        // Without the right to make device nodes, the machine's own can be used: it also lacks
        // the right to replace them.
        QVERIFY(::geteuid() != 0);
        target = u"/dev/"_s + name;
        located = QFile::encodeName(target);
    }
    struct stat before
    {
    };
    QCOMPARE(::lstat(located.constData(), &before), 0);
    const QStringList entries = Entries(m_dir->path());

    const Run run = Start({u"-m"_s, u"txt"_s, u"-o"_s, target, u"a.png"_s});
    QCOMPARE(run.code, code);
    QCOMPARE(run.out, out);
    if (err.isEmpty())
        QCOMPARE(run.err, QByteArray());
    else
        QVERIFY2(run.err.contains("a.png: cannot write " + QFile::encodeName(target) + ": " + err),
                 run.err.constData());
    // The device or link is still what it was, and nothing was left beside the picture.
    struct stat after
    {
    };
    QCOMPARE(::lstat(located.constData(), &after), 0);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_rdev, before.st_rdev);
    QCOMPARE(Entries(m_dir->path()), entries);
}

void TestCli::standardOutputFileIsAppendedTo()
{
    // Standard output is a file opened for appending (>> in a shell): a link to it, as
    // /dev/stdout is, adds to it.
    QCOMPARE(::symlink("/proc/self/fd/1", QFile::encodeName(Path(u"stdout"_s)).constData()), 0);
    const QString log = Path(u"log"_s);
    SaveText(log, "earlier lines\n");
    QProcess process;
    process.setStandardOutputFile(log, QIODevice::Append);
    const Run run = Start({u"-m"_s, u"txt"_s, u"-o"_s, u"stdout"_s, u"a.png"_s}, &process);
    QCOMPARE(run.code, 0);
    // Standard output by any name gets line feeds, as with -o -.
    QCOMPARE(ReadAll(log), QByteArray("earlier lines\n# \n"));
    QCOMPARE(QFile::symLinkTarget(Path(u"stdout"_s)), u"/proc/self/fd/1"_s);
    QCOMPARE(Entries(m_dir->path()), QStringList({u"a.png"_s, u"log"_s, u"stdout"_s}));
}

void TestCli::fileSizeLimitIsAnOrdinaryFailure()
{
    // No SIGXFSZ handling in the child: the program itself must keep the signal from ending it.
    SavePicture(Path(u"big.png"_s), nullptr, 300, 300);
    SaveText(Path(u"big.png.html"_s), "earlier output\n");
    QProcess process;
    process.setChildProcessModifier([] {
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    const Run run = Start({u"big.png"_s}, &process);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains("big.png: cannot write big.png.html: " + QByteArray(std::strerror(EFBIG))),
             run.err.constData());
    QCOMPARE(ReadAll(Path(u"big.png.html"_s)), QByteArray("earlier output\n"));
    QCOMPARE(Entries(m_dir->path()), QStringList({u"a.png"_s, u"big.png"_s, u"big.png.html"_s}));
}

void TestCli::killedConversionLeavesNothing()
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

void TestCli::standardOutputStreams_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("name");
    for (const QString &mode : {u"html"_s, u"table"_s, u"txt"_s}) {
        for (const QString &name : {u"big.jpg"_s, u"big.png"_s, u"big.bmp"_s})
            QTest::newRow(qPrintable(mode + u' ' + name)) << mode << name;
    }
}

void TestCli::standardOutputStreams()
{
    // Several blocks of rows and several buffers of output: standard output gives the file's
    // bytes with bare line feeds.
    QFETCH(QString, mode);
    QFETCH(QString, name);
    SavePicture(Path(name), nullptr, 333, 700);
    const Run toFile = Start({u"-m"_s, mode, u"-o"_s, u"out"_s, name});
    QCOMPARE(toFile.code, 0);
    const QByteArray file = ReadAll(Path(u"out"_s));
    QVERIFY(file.size() > (qsizetype(1) << 20) || mode == u"txt"_s);
    const Run toStdout = Start({u"-m"_s, mode, u"-o"_s, u"-"_s, name});
    QCOMPARE(toStdout.code, 0);
    QCOMPARE(toStdout.err, QByteArray());
    QVERIFY(!toStdout.out.contains('\r'));
    QCOMPARE(Crlf(toStdout.out), file);
}

void TestCli::standardOutputFailures()
{
    // A full device: the write error is named and the exit status says so.
    if (QFile::exists(u"/dev/full"_s)) {
        QProcess process;
        process.setStandardOutputFile(u"/dev/full"_s);
        const Run full = Start({u"-o"_s, u"-"_s, u"a.png"_s}, &process);
        QCOMPARE(full.code, 1);
        QVERIFY2(full.err.contains("a.png: cannot write to standard output: No space left on device"),
                 full.err.constData());
    }
    // A PNG whose data ends part way: the rows before it are out, the failure is reported.
    SavePicture(Path(u"cut.png"_s), nullptr, 400, 400);
    QByteArray png = ReadAll(Path(u"cut.png"_s));
    png.truncate(png.size() / 2);
    SaveText(Path(u"cut.png"_s), png);
    const Run cut = Start({u"-m"_s, u"txt"_s, u"-o"_s, u"-"_s, u"cut.png"_s});
    QCOMPARE(cut.code, 1);
    QVERIFY2(cut.err.contains("cut.png: damaged picture: file ends early"), cut.err.constData());
    QVERIFY(cut.out.size() < 401 * 400);
}

void TestCli::sizeOptions_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QSize>("expected"); // characters per line and lines of txt output

    // A 40 x 30 picture.
    QTest::newRow("none: one per pixel") << QStringList() << QSize(40, 30);
    QTest::newRow("width: txt rows at half") << QStringList{u"-W"_s, u"20"_s} << QSize(20, 8);
    QTest::newRow("width, cell aspect 1") << QStringList{u"-W20"_s, u"--cell-aspect=1"_s} << QSize(20, 15);
    QTest::newRow("height") << QStringList{u"--height"_s, u"6"_s} << QSize(16, 6);
    QTest::newRow("both: stretched") << QStringList{u"-W"_s, u"7"_s, u"-H"_s, u"9"_s} << QSize(7, 9);
    QTest::newRow("fit") << QStringList{u"--fit"_s, u"30x10"_s} << QSize(27, 10);
    QTest::newRow("never larger") << QStringList{u"-W"_s, u"80"_s} << QSize(40, 15);
    QTest::newRow("larger when asked") << QStringList{u"-W"_s, u"80"_s, u"--upscale"_s} << QSize(80, 30);
    QTest::newRow("stretched, cut to the picture")
        << QStringList{u"-W"_s, u"80"_s, u"-H"_s, u"5"_s} << QSize(40, 5);
}

void TestCli::sizeOptions()
{
    QFETCH(QStringList, options);
    QFETCH(QSize, expected);
    SavePicture(Path(u"p.png"_s), nullptr, 40, 30);

    const Run run = Start(options + QStringList{u"-m"_s, u"txt"_s, u"-o"_s, u"-"_s, u"p.png"_s});
    QCOMPARE(run.code, 0);
    QList<QByteArray> lines = run.out.split('\n');
    QCOMPARE(lines.takeLast(), QByteArray());
    QCOMPARE(lines.size(), expected.height());
    for (const QByteArray &line : lines)
        QCOMPARE(line.size(), expected.width());

    const Run info = Start(options + QStringList{u"-m"_s, u"txt"_s, u"--info"_s, u"p.png"_s});
    QVERIFY2(info.out.contains(u"output %1 x %2"_s.arg(expected.width()).arg(expected.height()).toUtf8()),
             info.out.constData());
}

void TestCli::standardInput_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("png") << QByteArray("png");
    QTest::newRow("bmp") << QByteArray("bmp");
    QTest::newRow("tiff") << QByteArray("tif");
    QTest::newRow("jpeg") << QByteArray("jpg");
}

// "-" reads the picture from standard input, whatever its format, and writes to standard output
// unless -o names a file; the output is the one the same picture gives as a file.
void TestCli::standardInput()
{
    QFETCH(QByteArray, format);
    const QString name = u"p."_s + QString::fromLatin1(format);
    SavePicture(Path(name), nullptr, 9, 5);
    const QByteArray bytes = ReadAll(Path(name));

    const Run fromFile = Start({u"-m"_s, u"table"_s, u"-W"_s, u"4"_s, u"-o"_s, u"-"_s, name});
    QCOMPARE(fromFile.code, 0);
    Run run = Start({u"-m"_s, u"table"_s, u"-W"_s, u"4"_s, u"-"_s}, nullptr, &bytes);
    QCOMPARE(run.code, 0);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.out, fromFile.out);

    run = Start({u"-m"_s, u"table"_s, u"-W"_s, u"4"_s, u"-o"_s, u"out.html"_s, u"-"_s}, nullptr, &bytes);
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(ReadAll(Path(u"out.html"_s)), Crlf(fromFile.out));

    run = Start({u"--info"_s, u"-"_s}, nullptr, &bytes);
    QCOMPARE(run.code, 0);
    QVERIFY2(run.out.startsWith("9 x 5, image/"), run.out.constData());

    const QByteArray text = "not a picture\n";
    run = Start({u"-"_s}, nullptr, &text);
    QCOMPARE(run.code, 1);
    QCOMPARE(run.err, QByteArray("tavoline-convert: -: not a picture\n"));
    QCOMPARE(run.out, QByteArray());
}

// -r converts the whole tree; with -d the sub-folders are re-created under the output folder.
// Symlinked folders are not followed, and named pipes are never opened (opening one for reading
// would wait for a writer for ever).
void TestCli::recursiveTree()
{
    const QString tree = Path(u"tree"_s);
    QVERIFY(QDir().mkpath(tree + u"/sub/deeper"_s));
    QVERIFY(QDir().mkpath(tree + u"/empty"_s));
    QVERIFY(QDir().mkpath(Path(u"elsewhere"_s)));
    SavePicture(tree + u"/a.png"_s);
    SavePicture(tree + u"/sub/b.png"_s);
    SavePicture(tree + u"/sub/deeper/c.png"_s);
    SaveText(tree + u"/sub/note.txt"_s, "text");
    SavePicture(Path(u"elsewhere/d.png"_s));
    QVERIFY(QFile::link(Path(u"elsewhere"_s), tree + u"/link"_s));
    QCOMPARE(::symlink("..", QFile::encodeName(tree + u"/sub/loop"_s).constData()),
             0); // back up the tree
    QCOMPARE(::mkfifo(QFile::encodeName(tree + u"/sub/pipe.png"_s).constData(), 0600), 0);
    QVERIFY(QDir().mkpath(Path(u"out"_s)));

    Run run = Start({u"-r"_s, u"-d"_s, u"out"_s, u"-m"_s, u"txt"_s, u"tree"_s});
    QCOMPARE(run.code, 0);
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(err.contains(u"tree/link: skipped (symlinked folder, not followed)"_s), run.err.constData());
    QVERIFY2(err.contains(u"tree/sub/loop: skipped (symlinked folder, not followed)"_s), run.err.constData());
    QVERIFY2(err.contains(u"tree/sub/pipe.png: skipped (not a regular file)"_s), run.err.constData());
    QVERIFY2(err.contains(u"tree/sub/note.txt: skipped (not a picture)"_s), run.err.constData());
    QVERIFY2(err.contains(u"3 converted, 0 failed, 4 skipped, "_s), run.err.constData());
    QCOMPARE(Entries(Path(u"out"_s)), QStringList({u"a.png.txt"_s, u"sub"_s}));
    QCOMPARE(Entries(Path(u"out/sub"_s)), QStringList({u"b.png.txt"_s, u"deeper"_s}));
    QCOMPARE(Entries(Path(u"out/sub/deeper"_s)), QStringList{u"c.png.txt"_s});
    QCOMPARE(ReadAll(Path(u"out/sub/deeper/c.png.txt"_s)), QByteArray("# \r\n"));
    QCOMPARE(Entries(Path(u"elsewhere"_s)), QStringList{u"d.png"_s});

    // Without -d every output goes next to its picture; the output folder inside the tree is
    // not taken for pictures on a second run.
    run = Start({u"-r"_s, u"-m"_s, u"txt"_s, u"tree"_s});
    QCOMPARE(run.code, 0);
    QCOMPARE(Entries(tree + u"/sub/deeper"_s), QStringList({u"c.png"_s, u"c.png.txt"_s}));
    QVERIFY(QFileInfo::exists(tree + u"/a.png.txt"_s));
    QVERIFY(!QFileInfo::exists(Path(u"elsewhere/d.png.txt"_s)));

    QVERIFY(QDir(Path(u"out"_s)).removeRecursively());
    QVERIFY(QDir().mkpath(tree + u"/results"_s));
    run = Start({u"-r"_s, u"-d"_s, u"tree/results"_s, u"-m"_s, u"txt"_s, u"tree"_s});
    QCOMPARE(run.code, 0);
    QVERIFY2(run.err.contains("tree/results: skipped (the output folder)"), run.err.constData());
    QCOMPARE(Entries(tree + u"/results"_s), QStringList({u"a.png.txt"_s, u"sub"_s}));
}

void TestCli::dryRunTotalsEqualWritten_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("html") << QStringList();
    QTest::newRow("html, Chinese fill, width 7") << QStringList{u"-f"_s, u"中"_s, u"-W"_s, u"7"_s};
    QTest::newRow("table, fit, page") << QStringList{u"-m"_s, u"table"_s, u"--fit"_s, u"5x5"_s, u"--page"_s};
    QTest::newRow("txt, height 3") << QStringList{u"-m"_s, u"txt"_s, u"-H"_s, u"3"_s};
    QTest::newRow("ansi, 256, width 5") << QStringList{u"-m"_s, u"ansi"_s, u"--colors=256"_s, u"-W5"_s};
    QTest::newRow("ansi, full, ramp")
        << QStringList{u"-m"_s, u"ansi"_s, u"--colors=full"_s, u"--symbols=ramp"_s};
}

// The byte counts of a dry run are those the run then writes, picture by picture and in total;
// the dry run itself writes nothing.
void TestCli::dryRunTotalsEqualWritten()
{
    QFETCH(QStringList, options);
    QVERIFY(QDir().mkpath(Path(u"pics/sub"_s)));
    SavePicture(Path(u"pics/wide.png"_s), nullptr, 31, 7);
    SavePicture(Path(u"pics/sub/tall.bmp"_s), nullptr, 6, 19);
    SaveText(Path(u"pics/note.txt"_s), "text");
    QVERIFY(QDir().mkpath(Path(u"out"_s)));
    const QStringList arguments = options + QStringList{u"-r"_s, u"-d"_s, u"out"_s, u"pics"_s, u"a.png"_s};

    const Run dry = Start(QStringList{u"-n"_s} + arguments);
    QCOMPARE(dry.code, 0);
    QCOMPARE(Entries(Path(u"out"_s)), QStringList());
    QVERIFY(!QFileInfo::exists(Path(u"a.png.html"_s)) && !QFileInfo::exists(Path(u"a.png.ans"_s)));
    QList<QByteArray> lines = dry.out.split('\n');
    QCOMPARE(lines.takeLast(), QByteArray());
    QCOMPARE(lines.size(), 4);
    const QRegularExpression total(u"^total: (\\d+) bytes in 3 files$"_s);
    const QRegularExpressionMatch totalMatch = total.match(QString::fromUtf8(lines.takeLast()));
    QVERIFY2(totalMatch.hasMatch(), dry.out.constData());

    const Run run = Start(arguments);
    QCOMPARE(run.code, 0);
    qint64 sum = 0;
    for (const QByteArray &line : lines) {
        const QRegularExpressionMatch match =
            QRegularExpression(u"^(.+): (\\d+) bytes$"_s).match(QString::fromUtf8(line));
        QVERIFY2(match.hasMatch(), line.constData());
        QCOMPARE(QFileInfo(Path(match.captured(1))).size(), match.captured(2).toLongLong());
        sum += match.captured(2).toLongLong();
    }
    QCOMPARE(sum, totalMatch.captured(1).toLongLong());
    QVERIFY2(run.err.contains(u"3 converted, 0 failed, 1 skipped, %1 bytes written"_s.arg(sum).toUtf8()),
             run.err.constData());
}

// --page: a whole page around the exact fragment, byte for byte; the title is the picture's
// name, escaped.
void TestCli::page()
{
    SavePicture(Path(u"a&<b>.png"_s));
    const QByteArray expected =
        "<html>\n<head>\n<meta charset=\"utf-8\" />\n"
        "<title>a&amp;&lt;b&gt;.png</title>\n<style>body { background: #0a0; }</style>\n"
        "</head>\n<body>\n" +
        TableText + "</body>\n</html>\n";
    Run run = Start({u"--page"_s, u"--background"_s, u"#0a0"_s, u"-m"_s, u"table"_s, u"a&<b>.png"_s});
    QCOMPARE(run.code, 0);
    QCOMPARE(ReadAll(Path(u"a&<b>.png.html"_s)), Crlf(expected));

    run = Start({u"--page"_s, u"-o"_s, u"-"_s, u"a.png"_s});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, "<html>\n<head>\n<meta charset=\"utf-8\" />\n<title>a.png</title>\n"
                      "<style>body { background: white; }</style>\n</head>\n<body>\n" +
                          HtmlText(50, 10, "0") + "</body>\n</html>\n");
}

void TestCli::pictureBombsFailAtOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("jpeg") << u"claims-65500.jpg"_s;
    QTest::newRow("png") << u"claims-65500.png"_s;
}

// A few hundred bytes that declare 65500 x 65500 pixels, with the pixel limit lifted: refused
// before any decoding, because the output could never fit (and a whole-picture decode would not
// fit in memory), not after minutes.
void TestCli::pictureBombsFailAtOnce()
{
    QFETCH(QString, name);
    QVERIFY(QFile::copy(QStringLiteral(TAVOLINE_TEST_DATA "/") + name, Path(name)));
    const QStringList before = Entries(m_dir->path());
    const Run run = Start({u"--max-pixels"_s, u"none"_s, name});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(name.toUtf8() + ": cannot write " + name.toUtf8() + ".html: needs "),
             run.err.constData());
    QCOMPARE(Entries(m_dir->path()), before);
}

// File names are bytes: a name that is not valid UTF-8 converts, its output named with the same
// bytes and the extension, and messages show the bytes that are not UTF-8 as U+FFFD.
void TestCli::namesThatAreNotUtf8AreReported()
{
    const QString folder = Path(u"names"_s);
    QVERIFY(QDir().mkpath(folder));
    SavePicture(folder + u"/a.png"_s);
    const QByteArray base = QFile::encodeName(folder);
    const QByteArray bad = base + "/bad\xff.png";
    QVERIFY(QFile::copy(folder + u"/a.png"_s, folder + u"/b.png"_s));
    if (::rename(QFile::encodeName(folder + u"/b.png"_s).constData(), bad.constData()) != 0)
        QSKIP("the file system refuses names that are not UTF-8");
    // A picture cut short, to see its name in a message.
    SavePicture(folder + u"/c.png"_s, nullptr, 60, 40);
    QByteArray cut = ReadAll(folder + u"/c.png"_s);
    cut.truncate(cut.size() / 2);
    SaveText(folder + u"/c.png"_s, cut);
    QVERIFY(::rename(QFile::encodeName(folder + u"/c.png"_s).constData(),
                     (base + "/cut\xfe.png").constData()) == 0);

    const Run run = Start({u"-m"_s, u"txt"_s, u"names"_s});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains("names/cut\xEF\xBF\xBD.png: damaged picture: file ends early"),
             run.err.constData());
    QVERIFY2(!run.err.contains("bad"), run.err.constData());
    QVERIFY(QFileInfo::exists(folder + u"/a.png.txt"_s));
    QFile output(QFile::decodeName(bad + ".txt"));
    const int fd = ::open((bad + ".txt").constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    QVERIFY(output.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    QCOMPARE(output.readAll(), ReadAll(folder + u"/a.png.txt"_s));
}

namespace {

// A run-length encoded 8-bit bitmap of width x height: every row one run of its own colour, then
// an end of line; the end of the picture after the last row.
QByteArray Rle8Bitmap(int width, int height)
{
    QByteArray data;
    for (int y = 0; y < height; ++y)
        data += QByteArray(1, char(width)) + char(y % 4) + QByteArray(2, '\0');
    data += QByteArray("\0\1", 2);
    const int header = 14 + 40 + 4 * 4;
    QByteArray bmp(header, '\0');
    auto put32 = [&bmp](int at, quint32 v) { qToLittleEndian(v, bmp.data() + at); };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, quint32(header + data.size()));
    put32(10, header);
    put32(14, 40);
    put32(18, quint32(width));
    put32(22, quint32(height));
    qToLittleEndian<quint16>(1, bmp.data() + 26);
    qToLittleEndian<quint16>(8, bmp.data() + 28);
    put32(30, 1); // RLE8
    put32(46, 4);
    for (int i = 0; i < 4; ++i)
        put32(54 + 4 * i, quint32(0x405060 * (i + 1)));
    return bmp + data;
}

QImage Gradient(int width, int height, int shift)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x + shift) & 255, (y * 3 + shift) & 255, (x * y + shift) & 255));
    return image;
}

} // namespace

void TestCli::damagedPictures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("percent"); // of the file kept
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<bool>("keeps"); // --keep-damaged converts what can be read

    const QByteArray cut = "damaged picture: file ends early";
    for (int percent : {50, 90}) {
        for (const char *name : {"baseline.jpg", "progressive.jpg", "p.png", "b.bmp", "rle.bmp", "g.gif"})
            QTest::addRow("%s cut at %d %%", name, percent)
                << QString::fromLatin1(name) << percent << cut << true;
        // Qt's readers fail these themselves; nothing is left to keep.
        QTest::addRow("webp cut at %d %%", percent)
            << u"w.webp"_s << percent << QByteArray("cannot decode the picture") << false;
        QTest::addRow("ppm cut at %d %%", percent)
            << u"p.ppm"_s << percent << QByteArray("cannot decode the picture") << false;
    }
    // Bytes after the end of the picture lose nothing: not damage.
    QTest::addRow("jpeg with bytes after its end") << u"baseline.jpg"_s << 110 << QByteArray() << true;
    QTest::addRow("png with bytes after its end") << u"p.png"_s << 110 << QByteArray() << true;
}

// A picture cut short is a failed conversion that writes nothing and keeps an earlier output;
// --keep-damaged converts what can be read and warns.
void TestCli::damagedPictures()
{
    QFETCH(QString, name);
    QFETCH(int, percent);
    QFETCH(QByteArray, reason);
    QFETCH(bool, keeps);

    const QString path = Path(name);
    const QImage picture = Gradient(120, 90, 7);
    if (name == u"progressive.jpg") {
        QImageWriter writer(path, "jpeg");
        writer.setProgressiveScanWrite(true);
        QVERIFY(writer.write(picture));
    } else if (name == u"rle.bmp") {
        SaveText(path, Rle8Bitmap(120, 90));
    } else if (name == u"g.gif") {
        QVERIFY(QFile::copy(QStringLiteral(TAVOLINE_TEST_DATA "/pattern.gif"), path));
    } else {
        QVERIFY(picture.save(path));
    }
    const QSize size = QImageReader(path).size();
    QByteArray bytes = ReadAll(path);
    if (percent > 100)
        bytes += QByteArray(bytes.size() * (percent - 100) / 100, '\x5a');
    else
        bytes.truncate(bytes.size() * percent / 100);
    SaveText(path, bytes);

    SaveText(path + u".txt"_s, "earlier");
    const Run run = Start({u"-m"_s, u"txt"_s, name});
    if (reason.isEmpty()) {
        QCOMPARE(run.code, 0);
        QCOMPARE(run.err, QByteArray());
        return;
    }
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(name.toUtf8() + ": " + reason), run.err.constData());
    QCOMPARE(ReadAll(path + u".txt"_s), QByteArray("earlier"));
    QCOMPARE(Entries(m_dir->path()).size(), 3); // a.png, the picture and the earlier output

    const Run kept = Start({u"-m"_s, u"txt"_s, u"--keep-damaged"_s, name});
    if (!keeps) {
        QCOMPARE(kept.code, 1);
        QCOMPARE(ReadAll(path + u".txt"_s), QByteArray("earlier"));
        return;
    }
    QCOMPARE(kept.code, 0);
    QVERIFY2(kept.err.contains(name.toUtf8() + ": warning: " + reason), kept.err.constData());
    const QByteArray text = ReadAll(path + u".txt"_s);
    QCOMPARE(text.count('\n'), qsizetype(size.height()));
    QCOMPARE(text.size(), qsizetype(size.width() + 2) * size.height());
}

// Rows a decoder leaves unwritten must never show whatever memory held before: a folder of
// gradients and a bitmap cut short converts to the same bytes whatever the allocator's fill.
void TestCli::unwrittenRowsNeverLeak()
{
    const QString folder = Path(u"in"_s);
    QVERIFY(QDir().mkpath(folder));
    for (int i = 0; i < 3; ++i)
        QVERIFY(Gradient(200, 150, 40 * i).save(folder + u"/g%1.bmp"_s.arg(i)));
    QImage flat(200, 150, QImage::Format_RGB32);
    flat.fill(qRgb(0x12, 0x34, 0x56));
    QVERIFY(flat.save(folder + u"/z-cut.bmp"_s));
    QByteArray cut = ReadAll(folder + u"/z-cut.bmp"_s);
    cut.truncate(cut.size() / 2);
    SaveText(folder + u"/z-cut.bmp"_s, cut);

    QByteArray outputs[2];
    const char *fills[2] = {"glibc.malloc.perturb=85", "glibc.malloc.perturb=170"};
    for (int i = 0; i < 2; ++i) {
        const QString out = Path(u"out%1"_s.arg(i));
        QVERIFY(QDir().mkpath(out));
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"GLIBC_TUNABLES"_s, QString::fromLatin1(fills[i]));
        process.setProcessEnvironment(environment);
        const Run run = Start(
            {u"-m"_s, u"table"_s, u"--keep-damaged"_s, u"-j"_s, u"1"_s, u"-d"_s, out, u"in"_s}, &process);
        QCOMPARE(run.code, 0);
        QVERIFY2(run.err.contains("z-cut.bmp: warning: damaged picture: file ends early"),
                 run.err.constData());
        for (const QString &name : Entries(out))
            outputs[i] += name.toUtf8() + '\n' + ReadAll(out + u'/' + name);
        // Only the cut picture's own colour, and the black of its missing rows.
        const QByteArray table = ReadAll(out + u"/z-cut.bmp.html"_s);
        QCOMPARE(table.count("#123456") + table.count("#000000"), qsizetype(200 * 150));
    }
    QCOMPARE(outputs[0].size(), outputs[1].size());
    QVERIFY(outputs[0] == outputs[1]);

    // Without --keep-damaged the cut picture fails; the others convert.
    const Run run = Start({u"-m"_s, u"table"_s, u"-d"_s, Path(u"out0"_s), u"in"_s});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains("3 converted, 1 failed"), run.err.constData());
}

void TestCli::pixelLimit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("refusal");

    // A GIF's screen and image of 20000 x 20000 in 30 bytes.
    QByteArray gif("GIF89a", 6);
    gif += QByteArray::fromHex("204e204e000000");       // screen, no colour table
    gif += QByteArray::fromHex("2c00000000204e204e00"); // image descriptor
    gif += QByteArray::fromHex("0802040100003b");       // a few bytes of data, the end
    QByteArray bmp(54, '\0');
    auto put32 = [&bmp](int at, quint32 v) { qToLittleEndian(v, bmp.data() + at); };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(10, 54);
    put32(14, 40);
    put32(18, 200000);
    put32(22, 200000);
    qToLittleEndian<quint16>(1, bmp.data() + 26);
    qToLittleEndian<quint16>(24, bmp.data() + 28);
    const QByteArray jpeg = ReadAll(QStringLiteral(TAVOLINE_TEST_DATA "/claims-65500.jpg"));
    const QByteArray png = ReadAll(QStringLiteral(TAVOLINE_TEST_DATA "/claims-65500.png"));
    const QByteArray small = ReadAll(Path(u"a.png"_s));
    const QString limit = u"too many pixels: %1 x %2 (limit %3); --max-pixels raises it"_s;

    QTest::newRow("gif bomb") << u"bomb.gif"_s << gif << QStringList()
                              << limit.arg(20000).arg(20000).arg(268435456).toUtf8();
    QTest::newRow("bmp bomb") << u"bomb.bmp"_s << bmp << QStringList()
                              << limit.arg(200000).arg(200000).arg(268435456).toUtf8();
    QTest::newRow("jpeg bomb") << u"bomb.jpg"_s << jpeg << QStringList()
                               << limit.arg(65500).arg(65500).arg(268435456).toUtf8();
    QTest::newRow("png bomb") << u"bomb.png"_s << png << QStringList()
                              << limit.arg(65500).arg(65500).arg(268435456).toUtf8();
    QTest::newRow("jpeg bomb, scaled") << u"bomb.jpg"_s << jpeg << QStringList{u"-W"_s, u"80"_s}
                                       << limit.arg(65500).arg(65500).arg(268435456).toUtf8();
    QTest::newRow("lower limit") << u"small.png"_s << small << QStringList{u"--max-pixels"_s, u"1"_s}
                                 << limit.arg(2).arg(1).arg(1).toUtf8();
    QTest::newRow("at the limit") << u"small.png"_s << small << QStringList{u"--max-pixels"_s, u"2"_s}
                                  << QByteArray();
}

// Pictures over the pixel limit are refused before decoding, at once, with the way to raise it.
void TestCli::pixelLimit()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, refusal);
    QVERIFY(!bytes.isEmpty());
    SaveText(Path(name), bytes);
    const Run run = Start(options + QStringList{name});
    if (refusal.isEmpty()) {
        QCOMPARE(run.code, 0);
        return;
    }
    QCOMPARE(run.code, 1);
    QCOMPARE(run.err, "tavoline-convert: " + name.toUtf8() + ": " + refusal + '\n');
    QVERIFY(!QFileInfo::exists(Path(name + u".html"_s)));
}

// A small PNG whose compressed text chunks would inflate to 1.4 GB: information and conversion
// skip them unread, so they finish within a data limit far below that.
void TestCli::compressedTextChunksAreSkipped()
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    QVERIFY(image.save(Path(u"t.png"_s)));
    QByteArray png = ReadAll(Path(u"t.png"_s));
    // zlib data of 7 MB of one letter, behind a keyword and the compression method.
    const QByteArray text = QByteArray("Comment\0\0", 9) + qCompress(QByteArray(7 << 20, 'a'), 9).mid(4);
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(text.size()), chunk.data());
    const QByteArray body = "zTXt" + text;
    quint32 crc = 0xFFFFFFFFu; // bit by bit: a few kilobytes, once
    for (const char c : body) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    QByteArray tail(4, '\0');
    qToBigEndian(crc ^ 0xFFFFFFFFu, tail.data());
    chunk += body + tail;
    QByteArray chunks;
    for (int i = 0; i < 200; ++i)
        chunks += chunk;
    png.insert(8 + 25, chunks); // after the signature and the header chunk
    SaveText(Path(u"t.png"_s), png);

    QProcess process;
    // 256 MiB of data in all: the program's own needs, far from what the text would take. Not
    // under AddressSanitizer (scripts/ci-hardening), whose shadow memory counts as data.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVOLINE_ADDRESS_SANITIZER
#endif
#endif
#if !defined(__SANITIZE_ADDRESS__) && !defined(TAVOLINE_ADDRESS_SANITIZER)
    process.setChildProcessModifier([] {
        const rlimit limit{rlim_t(256) << 20, rlim_t(256) << 20};
        ::setrlimit(RLIMIT_DATA, &limit);
    });
#endif
    const Run info = Start({u"--info"_s, u"t.png"_s}, &process);
    QCOMPARE(info.code, 0);
    QVERIFY2(info.out.startsWith("16 x 16, image/png"), info.out.constData());
    const Run run = Start({u"-W"_s, u"8"_s, u"-H"_s, u"8"_s, u"-m"_s, u"txt"_s, u"t.png"_s}, &process);
    QCOMPARE(run.code, 0);
    QCOMPARE(ReadAll(Path(u"t.png.txt"_s)).count('\n'), qsizetype(8));
}

void TestCli::closedStandardDescriptors_data()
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
void TestCli::closedStandardDescriptors()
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

void TestCli::ansi_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("expected"); // standard output

    // a.png is one row: black, white. Half blocks with no row below keep the terminal's background.
    const QByteArray upper = "\xE2\x96\x80";
    QTest::newRow("16 colours") << QStringList{u"--colors=16"_s}
                                << "\x1b[30m" + upper + "\x1b[97m" + upper + "\x1b[0m\n";
    QTest::newRow("256 colours, fill")
        << QStringList{u"--colors"_s, u"256"_s, u"--symbols"_s, u"fill"_s, u"-f"_s, u"中"_s}
        << QByteArray("\x1b[38;5;16m中\x1b[38;5;231m中\x1b[0m\n");
    QTest::newRow("full colour, inverted ramp")
        << QStringList{u"--colors=full"_s, u"--symbols=ramp"_s, u"--invert"_s}
        << QByteArray("\x1b[38;2;0;0;0m \x1b[38;2;255;255;255m#\x1b[0m\n");
    QTest::newRow("no colour") << QStringList{u"--colors=none"_s} << QByteArray(upper + " \n");
    QTest::newRow("txt, inverted") << QStringList{u"--invert"_s} << QByteArray(" #\n");
}

// Terminal lines go to standard output; with --output-dir into PICTURE.ans files, with the
// files' CR LF line ends.
void TestCli::ansi()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, expected);
    const QString mode = QTest::currentDataTag() == QByteArray("txt, inverted") ? u"txt"_s : u"ansi"_s;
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

// Ctrl-C in the middle of a picture: what was written ends with the colours reset.
void TestCli::interruptedAnsiLeavesTerminalReset()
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

void TestCli::fitsTheTerminal_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QByteArray>("columnsVariable");
    QTest::addColumn<QSize>("expected"); // characters per line and lines

    // A 400 x 300 picture. Half blocks show square pixels two to a line: 32 x 24 fits in 40 x 12.
    const QStringList ansi{u"-m"_s, u"ansi"_s, u"--colors=none"_s};
    QTest::newRow("ansi: columns and rows less one") << ansi << 40 << 13 << QByteArray() << QSize(32, 12);
    QTest::newRow("ansi: columns") << ansi << 40 << 100 << QByteArray("20") << QSize(40, 15);
    // A wide fill character takes two columns and is about square.
    QTest::newRow("ansi, wide fill") << QStringList{u"-m"_s, u"ansi"_s, u"--colors=16"_s, u"--symbols=fill"_s,
                                                    u"-f"_s, u"中"_s}
                                     << 40 << 100 << QByteArray() << QSize(40, 15);
    QTest::newRow("ansi, ramp: cells twice as tall")
        << ansi + QStringList{u"--symbols=ramp"_s} << 40 << 100 << QByteArray() << QSize(40, 15);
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
void TestCli::fitsTheTerminal()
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
             options.contains(u"txt"_s) || !options.filter(u"--symbols="_s).isEmpty() ? 300 : 150);
}

void TestCli::imagePluginsOnlyForOtherFormats_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("plugins");

    QTest::newRow("png, info") << u"a.png"_s << QStringList{u"--info"_s} << false;
    QTest::newRow("jpeg, info") << u"a.jpg"_s << QStringList{u"--info"_s} << false;
    QTest::newRow("jpeg, ansi, width")
        << u"a.jpg"_s << QStringList{u"-m"_s, u"ansi"_s, u"-W"_s, u"1"_s} << false;
    QTest::newRow("png, txt, fit") << u"a.png"_s
                                   << QStringList{u"-m"_s, u"txt"_s, u"--fit=1x1"_s, u"-o"_s, u"-"_s}
                                   << false;
    QTest::newRow("bmp, info") << u"b.bmp"_s << QStringList{u"--info"_s} << false;
    QTest::newRow("gif, info") << u"c.gif"_s << QStringList{u"--info"_s} << true;
}

// Qt's image plugins are all loaded and asked about a file the first time a reader is made:
// JPEG, PNG and BMP need none of them, for their header or their pixels.
void TestCli::imagePluginsOnlyForOtherFormats()
{
    QFETCH(QString, picture);
    QFETCH(QStringList, options);
    QFETCH(bool, plugins);
    SavePicture(Path(u"a.jpg"_s), "JPEG");
    SavePicture(Path(u"b.bmp"_s));
    QVERIFY(QFile::copy(QStringLiteral(TAVOLINE_TEST_DATA "/pattern.gif"), Path(u"c.gif"_s)));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_DEBUG_PLUGINS"_s, u"1"_s);
    process.setProcessEnvironment(environment);
    const Run run = Start(options + QStringList{picture}, &process);
    QCOMPARE(run.code, 0);
    QVERIFY(!run.out.isEmpty());
    QCOMPARE(run.err.contains("imageformats"), plugins);
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"

// A phone's portrait photo: stored on its side with orientation 6, shown and converted upright
// unless --no-orientation.
void TestCli::orientation()
{
    // Stored 3 x 2, black in the stored top-left corner only: upright 2 x 3, black top right.
    QImage stored(3, 2, QImage::Format_RGB32);
    stored.fill(qRgb(255, 255, 255));
    stored.setPixel(0, 0, qRgb(0, 0, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(stored.save(&buffer, "png"));
    SaveText(Path(u"phone.png"_s), OrientedPictures::Tag(png, 6));

    Run run = Start({u"--info"_s, u"phone.png"_s});
    QCOMPARE(run.code, 0);
    QVERIFY2(run.out.startsWith("2 x 3, image/png, output 2 x 3, "), run.out.constData());
    run = Start({u"--info"_s, u"--no-orientation"_s, u"phone.png"_s});
    QVERIFY2(run.out.startsWith("3 x 2, image/png, output 3 x 2, "), run.out.constData());

    run = Start({u"-m"_s, u"txt"_s, u"-o"_s, u"-"_s, u"phone.png"_s});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, " #\n  \n  \n");
    run = Start({u"-m"_s, u"txt"_s, u"--no-orientation"_s, u"phone.png"_s});
    QCOMPARE(run.code, 0);
    QCOMPARE(ReadAll(Path(u"phone.png.txt"_s)), "#  \r\n   \r\n");
    // A size asked for follows the upright picture's aspect.
    run = Start(
        {u"-m"_s, u"txt"_s, u"-W"_s, u"1"_s, u"--cell-aspect"_s, u"1"_s, u"-o"_s, u"-"_s, u"phone.png"_s});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out.count('\n'), 2);
    // Asked larger than the upright picture: said so, with its upright size.
    run = Start({u"-m"_s, u"txt"_s, u"-W"_s, u"9"_s, u"-o"_s, u"-"_s, u"phone.png"_s});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.err, "tavoline-convert: phone.png: kept at the picture's 2 x 3; --upscale enlarges\n");
}

void TestCli::transparency_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("expected"); // the two cells' colours
    // A transparent black pixel, then a half-transparent (128) blue one, each format through its
    // row decoder: PNG, TIFF (unassociated alpha) and a version 5 bitmap with an alpha mask.
    for (const char *format : {"png", "tiff", "bmp"}) {
        QTest::addRow("%s: as stored", format)
            << QByteArray(format) << QStringList{u"-m"_s, u"table"_s} << QByteArray("#000000 #0000FF");
        QTest::addRow("%s: page: on white", format)
            << QByteArray(format) << QStringList{u"-m"_s, u"table"_s, u"--page"_s}
            << QByteArray("#FFFFFF #7F7FFF");
        QTest::addRow("%s: page on a colour", format)
            << QByteArray(format)
            << QStringList{u"-m"_s, u"table"_s, u"--page"_s, u"--background"_s, u"#f00"_s}
            << QByteArray("#FF0000 #7F0080");
        QTest::addRow("%s: background alone", format)
            << QByteArray(format) << QStringList{u"-m"_s, u"table"_s, u"--background"_s, u"lime"_s}
            << QByteArray("#00FF00 #007F80");
    }
}

// A logo with transparent pixels: laid over the page's background, or the one asked for.
void TestCli::transparency()
{
    QFETCH(QByteArray, format);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, expected);
    QImage logo(2, 1, QImage::Format_ARGB32);
    logo.setPixel(0, 0, qRgba(0, 0, 0, 0));
    logo.setPixel(1, 0, qRgba(0, 0, 255, 128));
    const QString name = u"logo."_s + QString::fromLatin1(format);
    if (format == "bmp") {
        // Bottom-up, 32-bit bit fields, the alpha mask in the version 5 header.
        QByteArray bmp(14 + 124, '\0');
        auto put32 = [&bmp](int at, quint32 v) { qToLittleEndian(v, bmp.data() + at); };
        bmp[0] = 'B';
        bmp[1] = 'M';
        put32(2, quint32(bmp.size() + 8));
        put32(10, quint32(bmp.size()));
        put32(14, 124);
        put32(18, 2);
        put32(22, 1);
        qToLittleEndian<quint16>(1, bmp.data() + 26);
        qToLittleEndian<quint16>(32, bmp.data() + 28);
        put32(30, 3); // bit fields
        put32(54, 0x00ff0000);
        put32(58, 0x0000ff00);
        put32(62, 0x000000ff);
        put32(66, 0xff000000);
        for (int x = 0; x < 2; ++x) {
            const QRgb pixel = logo.pixel(x, 0);
            QByteArray bytes(4, '\0');
            qToLittleEndian(quint32(pixel), bytes.data());
            bmp += bytes;
        }
        SaveText(Path(name), bmp);
    } else {
        QVERIFY(logo.save(Path(name), format.constData()));
    }
    const Run run = Start(options + QStringList{u"-o"_s, u"-"_s, name});
    QCOMPARE(run.code, 0);
    static const QRegularExpression cell(u"bgcolor=\"(#[0-9A-F]{6})\""_s);
    QStringList colours;
    for (const QRegularExpressionMatch &m : cell.globalMatch(QString::fromUtf8(run.out)))
        colours += m.captured(1);
    QCOMPARE(colours.join(u' ').toUtf8(), expected);
}
