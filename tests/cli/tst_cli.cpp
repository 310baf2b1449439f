// tavoline-convert as a user runs it: options, exit codes, outputs, folders and standard streams.
#include "CliRun.h"

#include <functional>

using namespace Qt::StringLiterals;
using namespace CliTesting;
using TestFiles::Entries;

class TestCli : public CliTestBase
{
    Q_OBJECT

private slots:
    // Qt calls init before every test function and every data row. Because of that, the Entries
    // checks, which list the whole folder, see only what the current row made and not files left
    // by an earlier row, such as b.bmp or pics from exitCodes.
    void init() { Prepare(); }
    void helpAndVersion();
    void outputs_data();
    void outputs();
    void exitCodes_data();
    void exitCodes();
    void fillBytes_data();
    void fillBytes();
    void htmlShapes_data();
    void htmlShapes();
    void folder();
    void outputDir();
    void outputFile();
    void info();
    void failureKeepsEarlierOutput();
    void writeFailureKeepsEarlierOutput();
    void deviceTargets_data();
    void deviceTargets();
    void standardOutputFileIsAppendedTo();
    void fileSizeLimitIsAnOrdinaryFailure();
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
};

void TestCli::helpAndVersion()
{
    // Both --version and -h must exit 0 and write to standard output, as a normal run would.
    Run run = Start({u"--version"_s});
    QCOMPARE(run.code, 0);
    QVERIFY(run.out.startsWith("tavoline-convert 1.0\n"));
    QVERIFY(run.out.contains("\nLicense MIT: "));

    run = Start({u"-h"_s});
    QCOMPARE(run.code, 0);
    QVERIFY(run.out.startsWith("Usage: tavoline-convert [options] PICTURE|FOLDER...\n"));
    // The loop only checks that each option name appears somewhere in the help text. "--output "
    // keeps its trailing space so that the text of "--output-dir" cannot satisfy it by itself.
    for (const char *option : {"--mode", "--fill", "--font-size", "--output ", "--output-dir", "--jobs",
                               "--info", "--width", "--height", "--fit", "--cell-aspect", "--upscale",
                               "--page", "--background", "--recursive", "--dry-run"})
        QVERIFY2(run.out.contains(option), option);
    // Help is not an error, so standard error must stay empty.
    QCOMPARE(run.err, QByteArray());
}

// Each row gives the options, the name of the file the run should make next to a.png, and the
// expected bytes with bare line feeds. The test compares the file with those bytes after CR LF
// conversion, and compares standard output with them as they are.
void TestCli::outputs_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("outputName");
    QTest::addColumn<QByteArray>("expected"); // with bare line feeds

    // The rows show how the options move the three HtmlText arguments. A font size of 24 changes
    // the second from 10 to 24. A fill changes the third. The wide Chinese fill changes the first
    // from 50 to 100, which matches the line-height percentage in the ascii row's literal markup.
    QTest::newRow("html defaults") << QStringList() << u"a.png.html"_s << HtmlText(50, 10, "0");
    // Only the first character of a fill is used: "ab" gives "a", just as "中文" gives only its
    // first character.
    QTest::newRow("html fill ab, size 24") << QStringList{u"-f"_s, u"ab"_s, u"--font-size"_s, u"24"_s}
                                           << u"a.png.html"_s << HtmlText(50, 24, "a");
    // A font size of -3 is not refused. It is raised to 2, the smallest size the output uses.
    QTest::newRow("html Chinese fill, size below 2") << QStringList{u"--fill"_s, u"中文"_s, u"-s"_s, u"-3"_s}
                                                     << u"a.png.html"_s << HtmlText(100, 2, "\xE4\xB8\xAD");
    // The value is written straight after the short option, with no space: "-f<".
    QTest::newRow("html fill <") << QStringList{u"-f<"_s} << u"a.png.html"_s << HtmlText(50, 10, "<");
    QTest::newRow("html, fill symbols")
        << QStringList{u"--symbols=fill"_s} << u"a.png.html"_s << HtmlText(50, 10, "0");
    // One element per pixel: flat cells, the densest character for black, the lightest for white.
    QTest::newRow("html, ascii symbols")
        << QStringList{u"--symbols=ascii"_s} << u"a.png.html"_s
        << QByteArray("<font style=\"line-height:50%;font-size:10px;\">\n<Font Color = \"#000000\">@</Font>"
                      "<Font Color = \"#FFFFFF\">.</Font>\n<br>\n</font>\n");
    // Table mode accepts an empty fill. exitCodes shows that the same empty fill is a usage error
    // in html mode.
    QTest::newRow("table") << QStringList{u"-m"_s, u"table"_s, u"-f"_s, u""_s} << u"a.png.html"_s
                           << TableText;
    // In txt mode the 2 x 1 picture gives one line of two characters.
    QTest::newRow("txt") << QStringList{u"--mode=txt"_s} << u"a.png.txt"_s << QByteArray("# \n");
}

// The same options run twice. The first run uses the default output name next to the picture. The
// second uses "-o -" for standard output. The two runs must agree except for line ends.
void TestCli::outputs()
{
    QFETCH(QStringList, options);
    QFETCH(QString, outputName);
    QFETCH(QByteArray, expected);

    const Run toFile = Start(options + QStringList{u"a.png"_s});
    QCOMPARE(toFile.code, 0);
    QCOMPARE(toFile.err, QByteArray());
    // A file written to disk gets CR LF line ends.
    QCOMPARE(ReadAll(Path(outputName)), Crlf(expected));
    // Only the picture and its one output may exist afterwards. Any other file left in the folder
    // fails the test.
    QCOMPARE(Entries(m_dir->path()), QStringList({u"a.png"_s, outputName}));

    // The "-" after -o names standard output, which keeps bare line feeds.
    const Run toStdout = Start(options + QStringList{u"-o"_s, u"-"_s, u"a.png"_s});
    QCOMPARE(toStdout.code, 0);
    QCOMPARE(toStdout.out, expected);
}

// The rows cover three exit codes. Code 0 is success, including runs that only print a warning.
// Code 1 means a picture could not be converted. Code 2 is a usage error, found before any output
// is made. The message column is a piece of standard error, not all of it.
void TestCli::exitCodes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message"); // part of standard error; empty: standard error is empty

    // Leaving out the message means standard error must be empty apart from what WithoutSummary
    // removes.
    auto row = [](const char *name, const QStringList &arguments, int code, const QString &message = {}) {
        QTest::newRow(name) << arguments << code << message;
    };
    row("picture", {u"a.png"_s}, 0);
    row("two pictures", {u"a.png"_s, u"b.bmp"_s}, 0);
    // The same picture named two ways still exits 0. In contrast, outputDir shows that two
    // different pictures aiming at one output make the second one fail.
    row("picture named twice", {u"a.png"_s, u"./a.png"_s}, 0);
    row("empty fill, table mode", {u"-m"_s, u"table"_s, u"-f"_s, u""_s, u"a.png"_s}, 0);
    row("empty fill, txt mode", {u"-m"_s, u"txt"_s, u"--fill="_s, u"a.png"_s}, 0);
    row("one job", {u"-j"_s, u"1"_s, u"a.png"_s, u"b.bmp"_s}, 0);

    // The rows from here to the folder rows below fail one picture at a time and exit with code 1.
    row("not a picture", {u"note.txt"_s}, 1, u"note.txt: not a picture"_s);
    row("missing picture", {u"gone.png"_s}, 1, u"gone.png: no such file"_s);
    row("one of two fails", {u"a.png"_s, u"note.txt"_s}, 1, u"note.txt: not a picture"_s);
    row("output folder missing", {u"-d"_s, u"nowhere"_s, u"a.png"_s}, 1,
        u"nowhere: output folder does not exist"_s);
    row("output folder is a file", {u"-d"_s, u"note.txt"_s, u"a.png"_s}, 1, u"note.txt: not a folder"_s);
    // The output path is compared by the file it reaches, not by its spelling. "./a.png" is
    // refused even though it is not the string "a.png".
    row("output onto the picture", {u"-o"_s, u"./a.png"_s, u"a.png"_s}, 1, u"would replace the picture"_s);

    // Usage errors exit with 2. exitCodes also checks that none of them leaves a.png.html behind.
    row("no picture", {}, 2, u"no picture given"_s);
    row("empty picture name", {u""_s}, 2, u"a picture name is empty"_s);
    // A width of 9 is wider than the 2-pixel picture. Without --upscale the picture keeps its own
    // size, and the run only warns, so the exit code is still 0.
    row("width above the picture's", {u"-W"_s, u"9"_s, u"a.png"_s}, 0,
        u"a.png: kept at the picture's 2 x 1; --upscale enlarges"_s);
    row("fit above the picture's", {u"--fit"_s, u"90x90"_s, u"-m"_s, u"txt"_s, u"a.png"_s}, 0,
        u"a.png: kept at the picture's 2 x 1; --upscale enlarges"_s);
    row("width below the picture's", {u"-W"_s, u"1"_s, u"a.png"_s}, 0);
    // The message only has to contain the option's name without its dashes.
    row("unknown option", {u"--colour"_s, u"a.png"_s}, 2, u"colour"_s);
    row("unknown mode", {u"-m"_s, u"pdf"_s, u"a.png"_s}, 2, u"unknown mode 'pdf'"_s);
    row("empty fill, html mode", {u"-f"_s, u""_s, u"a.png"_s}, 2, u"fill character must not be empty"_s);
    row("font size not a number", {u"-s"_s, u"ten"_s, u"a.png"_s}, 2, u"font size 'ten'"_s);
    row("zero jobs", {u"-j"_s, u"0"_s, u"a.png"_s}, 2, u"jobs '0'"_s);
    row("jobs not a number", {u"--jobs=many"_s, u"a.png"_s}, 2, u"jobs 'many'"_s);
    // The option comes last with nothing after it, so its value is missing, not empty.
    row("option value missing", {u"a.png"_s, u"-m"_s}, 2, u"missing value after '-m'"_s);
    row("unexpected value", {u"--info=yes"_s, u"a.png"_s}, 2, u"unexpected value after '--info'"_s);
    row("width too large", {u"-W"_s, u"2000000"_s, u"a.png"_s}, 2,
        u"width '2000000' is above the largest size"_s);
    row("width zero", {u"-W"_s, u"0"_s, u"a.png"_s}, 2, u"width '0' is not a positive number"_s);
    row("height not a number", {u"--height=tall"_s, u"a.png"_s}, 2,
        u"height 'tall' is not a positive number"_s);
    // --fit must be two positive numbers joined by "x". "200" has no "x" and "0x10" has a zero, so
    // both are refused.
    row("fit without x", {u"--fit"_s, u"200"_s, u"a.png"_s}, 2, u"fit '200' is not a size"_s);
    row("fit zero", {u"--fit"_s, u"0x10"_s, u"a.png"_s}, 2, u"fit '0x10' is not a size"_s);
    row("fit and width", {u"--fit"_s, u"20x10"_s, u"-W"_s, u"5"_s, u"a.png"_s}, 2, u"cannot be combined"_s);
    row("cell aspect zero", {u"--cell-aspect"_s, u"0"_s, u"a.png"_s}, 2, u"cell aspect '0'"_s);
    row("cell aspect not a number", {u"--cell-aspect"_s, u"half"_s, u"a.png"_s}, 2, u"cell aspect 'half'"_s);
    // Without --page the background is not used, yet the next row shows the value is still
    // checked.
    row("background without page", {u"--background"_s, u"red"_s, u"a.png"_s}, 0);
    row("background in txt mode", {u"--background"_s, u"#fff"_s, u"-m"_s, u"txt"_s, u"a.png"_s}, 0);
    row("background not a colour, no page", {u"--background"_s, u"nocolour"_s, u"a.png"_s}, 2,
        u"is not a colour name"_s);
    // page() shows that the background is written inside a style element. A value like this one,
    // which would close that element, is refused as not a colour name.
    row("background not a colour", {u"--page"_s, u"--background"_s, u"red;}</style>"_s, u"a.png"_s}, 2,
        u"is not a colour name"_s);
    // A hex colour with eight digits is refused just as a wrong name is.
    row("background #rrggbbaa", {u"--page"_s, u"--background"_s, u"#11223344"_s, u"a.png"_s}, 2,
        u"is not a colour name"_s);
    row("page in txt mode", {u"--page"_s, u"-m"_s, u"txt"_s, u"a.png"_s}, 2, u"not txt"_s);
    row("info and dry run", {u"--info"_s, u"-n"_s, u"a.png"_s}, 2, u"cannot be combined"_s);
    row("standard input and a picture", {u"-"_s, u"a.png"_s}, 2, u"must be the only picture"_s);
    row("standard input and output folder", {u"-d"_s, u"."_s, u"-"_s}, 2, u"use --output"_s);
    // A standard input with no bytes is a failed picture (code 1), not a usage error.
    row("standard input empty", {u"-"_s}, 1, u"standard input is empty"_s);
    row("page, named colour", {u"--page"_s, u"--background"_s, u"DarkSlateGray"_s, u"a.png"_s}, 0);
    row("width with upscale", {u"-W"_s, u"9"_s, u"--upscale"_s, u"a.png"_s}, 0);
    row("output with two pictures", {u"-o"_s, u"x.html"_s, u"a.png"_s, u"b.bmp"_s}, 2,
        u"exactly one picture"_s);
    row("output with a folder", {u"-o"_s, u"x.html"_s, u"pics"_s}, 2, u"not a folder: pics"_s);
    row("output and output folder", {u"-o"_s, u"x.html"_s, u"-d"_s, u"."_s, u"a.png"_s}, 2,
        u"cannot be combined"_s);
    row("info with output", {u"--info"_s, u"-o"_s, u"-"_s, u"a.png"_s}, 2, u"cannot be combined"_s);

    // In ansi mode the output goes to standard output. exitCodes checks that these rows leave the
    // folder exactly as it was set up.
    row("ansi", {u"-m"_s, u"ansi"_s, u"a.png"_s}, 0);
    row("ansi, two pictures", {u"-m"_s, u"ansi"_s, u"a.png"_s, u"b.bmp"_s}, 0);
    row("ansi, empty folder", {u"-m"_s, u"ansi"_s, u"pics"_s}, 0);
    row("ansi, not a picture", {u"-m"_s, u"ansi"_s, u"note.txt"_s}, 1, u"note.txt: not a picture"_s);
    // In ansi mode an empty fill is accepted unless the fill symbols are chosen, as the next row
    // shows.
    row("ansi, empty fill unused", {u"-m"_s, u"ansi"_s, u"-f"_s, u""_s, u"a.png"_s}, 0);
    row("ansi, empty fill", {u"-m"_s, u"ansi"_s, u"--symbols=fill"_s, u"-f"_s, u""_s, u"a.png"_s}, 2,
        u"fill character must not be empty"_s);
    // These messages list the accepted values, so the test pins the whole list for each mode.
    row("colors unknown", {u"-m"_s, u"ansi"_s, u"--colors"_s, u"8"_s, u"a.png"_s}, 2,
        u"unknown colors '8' (use full, 256, 16 or none)"_s);
    row("colors empty", {u"-m"_s, u"ansi"_s, u"--colors="_s, u"a.png"_s}, 2, u"unknown colors ''"_s);
    row("symbols unknown", {u"-m"_s, u"ansi"_s, u"--symbols"_s, u"quarter"_s, u"a.png"_s}, 2,
        u"unknown symbols 'quarter' (use blocks, sextants, braille, ascii, all, half, fill or ramp)"_s);
    row("txt symbols unknown", {u"-m"_s, u"txt"_s, u"--symbols"_s, u"half"_s, u"a.png"_s}, 2,
        u"unknown txt symbols 'half' (use ramp, ascii, braille or blocks)"_s);
    // --fill-background applies only to the fill and ramp symbols of ansi mode, so pairing it with
    // blocks is a usage error.
    row("fill background of blocks",
        {u"-m"_s, u"ansi"_s, u"--symbols"_s, u"blocks"_s, u"--fill-background"_s, u"a.png"_s}, 2,
        u"--fill-background colours the cells of ansi mode's fill and ramp symbols"_s);
    row("colors without ansi", {u"--colors"_s, u"256"_s, u"a.png"_s}, 2, u"--colors needs -m ansi"_s);
    row("symbols in table mode", {u"-m"_s, u"table"_s, u"--symbols"_s, u"ramp"_s, u"a.png"_s}, 2,
        u"--symbols needs -m ansi, -m txt or -m html"_s);
    row("html ascii symbols, empty fill unused", {u"--symbols=ascii"_s, u"-f"_s, u""_s, u"a.png"_s}, 0);
    row("html symbols unknown", {u"--symbols"_s, u"blocks"_s, u"a.png"_s}, 2,
        u"unknown html symbols 'blocks' (use fill or ascii)"_s);
    row("page in ansi mode", {u"-m"_s, u"ansi"_s, u"--page"_s, u"a.png"_s}, 2,
        u"--page wraps html and table output, not ansi"_s);
    // --invert is refused in html mode but accepted in txt mode, as the next row shows.
    row("invert in html mode", {u"--invert"_s, u"a.png"_s}, 2, u"txt and ansi modes only"_s);
    row("invert in txt mode", {u"-m"_s, u"txt"_s, u"--invert"_s, u"a.png"_s}, 0);
    row("no fit with a width", {u"--no-fit"_s, u"-W"_s, u"3"_s, u"a.png"_s}, 2, u"cannot be combined"_s);
}

// The same folder is set up for every row: b.bmp, note.txt as a text file that is not a picture,
// and an empty folder named pics. Rows that name none of them still exercise the Entries check at
// the end.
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
    // An empty message column means standard error must be empty once WithoutSummary has been
    // applied. Otherwise the message must appear somewhere in it.
    if (message.isEmpty())
        QCOMPARE(WithoutSummary(run.err), QByteArray());
    else
        QVERIFY2(QString::fromUtf8(run.err).contains(message), run.err.constData());
    // One style for every message: the program's name first, no full stop at the end.
    for (const QByteArray &line : run.err.split('\n')) {
        if (line.isEmpty())
            continue;
        QVERIFY2(line.startsWith("tavoline-convert: ") && !line.endsWith('.'), line.constData());
        // "tavoline-convert: " is 16 + 2 = 18 bytes, so index 18 is the first byte of the message
        // itself. That byte must not be an upper-case letter.
        QVERIFY2(!std::isupper(uchar(line.at(18))), line.constData());
    }
    // A usage error must stop before anything is written. For that reason a.png.html must not
    // exist after any code 2 row.
    if (code == 2)
        QVERIFY(!QFileInfo::exists(Path(u"a.png.html"_s)));
    // An ansi success writes to standard output, so output is expected only when a.png was named.
    // The "ansi, empty folder" row converts nothing and so prints nothing.
    if (code == 0 && arguments.contains(u"ansi"_s)) // to standard output, never into a file
        QVERIFY(!run.out.isEmpty() || !arguments.contains(u"a.png"_s));
    else if (code == 0 && arguments.contains(u"a.png"_s))
        QVERIFY(QFileInfo::exists(Path(arguments.contains(u"txt"_s) ? u"a.png.txt"_s : u"a.png.html"_s)));
    // Ansi rows must not add or remove anything in the folder.
    if (arguments.contains(u"ansi"_s))
        QCOMPARE(Entries(m_dir->path()), QStringList({u"a.png"_s, u"b.bmp"_s, u"note.txt"_s, u"pics"_s}));
    // No row may change the picture: it must still start with the PNG signature.
    QCOMPARE(ReadAll(Path(u"a.png"_s)).left(4), QByteArray("\x89PNG"));
}

// The fill is checked on the bytes as typed; QProcess cannot pass bytes that are not UTF-8, so
// the shell's printf makes them.
void TestCli::fillBytes_data()
{
    // Each printf format uses octal escapes to make the raw bytes of the fill. The four rows that
    // exit 2 have invalid UTF-8. The two rows that exit 0 give the fill bytes expected in the
    // output.
    QTest::addColumn<QString>("printfFormat");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("fill");

    // The fill column is not read for the failing rows, so it is left empty.
    QTest::newRow("stray continuation byte") << u"\\200"_s << 2 << QByteArray();
    QTest::newRow("lead byte alone") << u"\\344"_s << 2 << QByteArray();
    QTest::newRow("truncated sequence") << u"\\344\\270"_s << 2 << QByteArray();
    QTest::newRow("valid then invalid") << u"a\\377"_s << 2 << QByteArray();
    // The replacement character is refused only when it comes from bad input. When it is typed as
    // valid UTF-8 it is accepted like any other character.
    QTest::newRow("replacement character typed") << u"\\357\\277\\275"_s << 0 << QByteArray("\xEF\xBF\xBD");
    QTest::newRow("four-byte character") << u"\\360\\237\\231\\202"_s << 0 << QByteArray("\xF0\x9F\x99\x82");
}

void TestCli::fillBytes()
{
    QFETCH(QString, printfFormat);
    QFETCH(int, code);
    QFETCH(QByteArray, fill);

    // The test needs a shell to pass the bytes, so without sh it is skipped rather than failed.
    const QString sh = QStandardPaths::findExecutable(u"sh"_s);
    if (sh.isEmpty())
        QSKIP("no sh");
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    // With sh -c, the argument after the script becomes $0. So "$0" is the converter's path, and
    // exec runs it with the bytes produced by printf as the -f value.
    process.start(sh, {u"-c"_s, u"exec \"$0\" -f \"$(printf '%1')\" -o - a.png"_s.arg(printfFormat),
                       QStringLiteral(TAVOLINE_CONVERT_PATH)});
    // The process gets at most 60 seconds. If it takes longer, the test fails rather than hangs.
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), code);
    const QByteArray out = process.readAllStandardOutput();
    if (code == 0)
        QCOMPARE(out, HtmlText(100, 10, fill));
    else
        QVERIFY(process.readAllStandardError().contains("not valid UTF-8"));
}

void TestCli::htmlShapes_data()
{
    // Each row is an 8 x 8 picture, which -W 2 -H 1 makes into two 4 x 8 cells, and the one line
    // of elements the run must print for it.
    QTest::addColumn<QImage>("picture"); // two cells of 4 x 8 pixels, side by side
    QTest::addColumn<QByteArray>("line");

    // The left function draws the left cell. The right function gets x minus 4, so both see x from
    // 0 to 3 within their own cell.
    const auto picture = [](const std::function<QRgb(int, int)> &left,
                            const std::function<QRgb(int, int)> &right) {
        QImage image(8, 8, QImage::Format_RGB32);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x)
                image.setPixel(x, y, x < 4 ? left(x, y) : right(x - 4, y));
        }
        return image;
    };
    const QRgb white = qRgb(255, 255, 255);
    // Each character in the mean colour of its cell: a navy stroke half of the cell, white the rest.
    QTest::newRow("vertical stroke, flat")
        << picture([&](int x, int) { return x == 1 || x == 2 ? qRgb(0, 0, 128) : white; },
                   [](int, int) { return qRgb(0, 0, 160); })
        << QByteArray("<Font Color = \"#8080C0\">I</Font><Font Color = \"#0000A0\">@</Font>");
    // The left cell is black in rows 6 and 7 of 8, so the mean is 255 × 6 / 8 = 191.25, written as
    // 0xBF, and the character is '_'. The right cell is green (0, 128, 0) in its lower half,
    // giving 127.5 → 0x80, 191.5 → 0xC0 and 127.5 → 0x80, so the colour is #80C080 with 'g'.
    QTest::newRow("bottom edge, lower half")
        << picture([&](int, int y) { return y >= 6 ? qRgb(0, 0, 0) : white; },
                   [&](int, int y) { return y >= 4 ? qRgb(0, 128, 0) : white; })
        << QByteArray("<Font Color = \"#BFBFBF\">_</Font><Font Color = \"#80C080\">g</Font>");
}

// Html's ascii symbols: each element's character matched to its cell's shape, in the cell's mean
// colour.
void TestCli::htmlShapes()
{
    QFETCH(QImage, picture);
    QFETCH(QByteArray, line);
    // The picture must be saved as a file first because the converter reads pictures by name.
    QVERIFY(picture.save(Path(u"shapes.png"_s)));
    const Run run =
        Start({u"--symbols=ascii"_s, u"-W"_s, u"2"_s, u"-H"_s, u"1"_s, u"-o"_s, u"-"_s, u"shapes.png"_s});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.err, QByteArray());
    // Only the middle line changes between rows. The wrapper around it is the same one that
    // outputs_data's ascii row spells out.
    QCOMPARE(run.out, "<font style=\"line-height:50%;font-size:10px;\">\n" + line + "\n<br>\n</font>\n");
}

// A folder is converted one level deep. The hidden picture is converted too, and the sub-folder
// and the text file are reported as skipped.
void TestCli::folder()
{
    const QString folder = Path(u"pictures"_s);
    QVERIFY(QDir().mkpath(folder + u"/sub"_s));
    SavePicture(folder + u"/b.bmp"_s);
    SavePicture(folder + u"/c.png"_s);
    SavePicture(folder + u"/.hidden.png"_s);
    SavePicture(folder + u"/sub/d.png"_s);
    SaveText(folder + u"/note.txt"_s, "not a picture\n");

    // The run converts four pictures: b.bmp, c.png and .hidden.png in the folder, plus a.png named
    // directly. With two jobs they may be converted in parallel.
    const Run run = Start({u"-j"_s, u"2"_s, u"-m"_s, u"txt"_s, u"pictures"_s, u"a.png"_s});
    QCOMPARE(run.code, 0);
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(err.contains(u"pictures/sub: skipped (folder)"_s), run.err.constData());
    QVERIFY2(err.contains(u"pictures/note.txt: skipped (not a picture)"_s), run.err.constData());
    // Four txt outputs of "# \r\n" at 4 bytes each make the 16 bytes written. The two skips are
    // sub and note.txt.
    QVERIFY2(err.contains(u"tavoline-convert: 4 converted, 0 failed, 2 skipped, 16 bytes written, "_s),
             run.err.constData());
    // Three lines of standard error are allowed: the two skip notices and the summary, with no
    // line per converted picture.
    QCOMPARE(err.count(u'\n'), 3);
    QCOMPARE(Entries(folder), QStringList({u".hidden.png"_s, u".hidden.png.txt"_s, u"b.bmp"_s, u"b.bmp.txt"_s,
                                           u"c.png"_s, u"c.png.txt"_s, u"note.txt"_s, u"sub"_s}));
    // Without -r the sub-folder is left alone, so d.png gets no output.
    QCOMPARE(Entries(folder + u"/sub"_s), QStringList{u"d.png"_s});
    QCOMPARE(ReadAll(folder + u"/b.bmp.txt"_s), QByteArray("# \r\n"));
    QCOMPARE(ReadAll(Path(u"a.png.txt"_s)), QByteArray("# \r\n"));
}

// With -d every output goes into the named folder, and the pictures' own folders stay untouched. x
// is not named in the first run, so nothing of it is converted.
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
    // The pictures' folder x and the output folder out are left as they are, and nothing new is
    // added beside them.
    QCOMPARE(Entries(m_dir->path()), QStringList({u"a.png"_s, u"out"_s, u"x"_s, u"y"_s}));

    // Two pictures of the same name would overwrite each other's output: the second one fails.
    QVERIFY(QFile::remove(Path(u"out/b.png.html"_s)));
    // The trailing slash in "out/" is accepted. Both pictures are named b.png, so both aim at
    // out/b.png.html. The out/b.png.html from the first run was deleted above, so the file checked
    // below must come from this run.
    run = Start({u"-d"_s, u"out/"_s, u"x/b.png"_s, u"y/b.png"_s});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains("y/b.png: same output out/b.png.html as x/b.png"), run.err.constData());
    // The first picture's output is written in full, in the default html form.
    QCOMPARE(ReadAll(Path(u"out/b.png.html"_s)), Crlf(HtmlText(50, 10, "0")));
}

// -o gives the exact output path with no extension added. The folder it names must already exist.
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
    // wide.bmp gives a second picture whose output has more than one row and column.
    SavePicture(Path(u"wide.bmp"_s), nullptr, 5, 3);
    Run run = Start({u"--info"_s, u"a.png"_s});
    QCOMPARE(run.code, 0);
    // The byte count is that of the output file the same options write (CR LF line ends).
    QCOMPARE(QString::fromUtf8(run.out),
             u"2 x 1, image/png, output 2 x 1, %1 bytes\n"_s.arg(Crlf(HtmlText(50, 10, "0")).size()));
    QCOMPARE(run.err, QByteArray());

    // With two pictures, each line starts with that picture's name.
    run = Start({u"--info"_s, u"-m"_s, u"table"_s, u"wide.bmp"_s, u"a.png"_s});
    QCOMPARE(run.code, 0);
    // This conversion must run before the comparison below, because the expected size of
    // wide.bmp's output is read from the file it writes. Without the file, QFileInfo would report
    // a size of 0.
    QCOMPARE(Start({u"-m"_s, u"table"_s, u"wide.bmp"_s}).code, 0);
    QCOMPARE(QString::fromUtf8(run.out), u"wide.bmp: 5 x 3, image/bmp, output 5 x 3, %1 bytes\n"
                                         u"a.png: 2 x 1, image/png, output 2 x 1, %2 bytes\n"_s
                                             .arg(QFileInfo(Path(u"wide.bmp.html"_s)).size())
                                             .arg(Crlf(TableText).size()));

    // With a size: three rows of a 5 x 3 picture at two rows per column give 5 x 1 of txt.
    run = Start({u"--info"_s, u"-m"_s, u"txt"_s, u"--width=5"_s, u"wide.bmp"_s});
    QCOMPARE(run.code, 0);
    // The 3 rows at half height give 1.5, which becomes 2 lines. Two lines of 5 characters plus CR
    // LF each make 2 × 7 = 14 bytes.
    QCOMPARE(QString::fromUtf8(run.out), u"5 x 3, image/bmp, output 5 x 2, 14 bytes\n"_s);
    run = Start({u"--info"_s, u"--page"_s, u"-W"_s, u"1"_s, u"a.png"_s});
    QCOMPARE(run.code, 0);
    QVERIFY2(run.out.startsWith("2 x 1, image/png, output 1 x 1, "), run.out.constData());
    // As above, the real page output must exist before its size is compared with the size --info
    // reported.
    QCOMPARE(Start({u"--page"_s, u"-W"_s, u"1"_s, u"a.png"_s}).code, 0);
    QVERIFY2(
        run.out.endsWith(", " + QByteArray::number(QFileInfo(Path(u"a.png.html"_s)).size()) + " bytes\n"),
        run.out.constData());

    QVERIFY(QDir().mkpath(Path(u"f/sub"_s)));
    SavePicture(Path(u"f/one.png"_s));
    SaveText(Path(u"f/note.txt"_s), "text");
    // For a folder, --info lists only its pictures. The skip notices go to standard error.
    run = Start({u"--info"_s, u"-m"_s, u"txt"_s, u"f"_s});
    QCOMPARE(run.code, 0);
    // The count is 4 bytes, the size of one "# \r\n" line.
    QCOMPARE(QString::fromUtf8(run.out), u"f/one.png: 2 x 1, image/png, output 2 x 1, 4 bytes\n"_s);
    QVERIFY(run.err.contains("f/note.txt: skipped (not a picture)"));
    QVERIFY(run.err.contains("f/sub: skipped (folder)"));

    // Asking for information about a non-picture is a failure with code 1 and nothing on standard
    // output. The Entries check shows that --info never writes an output file.
    run = Start({u"--info"_s, u"f/note.txt"_s});
    QCOMPARE(run.code, 1);
    QCOMPARE(run.out, QByteArray());
    QVERIFY(run.err.contains("f/note.txt: not a picture"));
    QCOMPARE(Entries(Path(u"f"_s)), QStringList({u"note.txt"_s, u"one.png"_s, u"sub"_s}));
}

// A failed conversion must leave an output from an earlier run untouched, whether the input is no
// longer a picture or the output name is taken by a folder.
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
    // The folder has something inside it, so replacing it would lose data.
    QVERIFY(QDir().mkpath(Path(u"b.png.txt/inside"_s)));
    run = Start({u"-m"_s, u"txt"_s, u"b.png"_s});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains("b.png: "), run.err.constData());
    QCOMPARE(Entries(Path(u"b.png.txt"_s)), QStringList{u"inside"_s});
    // The folder b.png.txt is still a folder with its content, and no other file was made beside
    // it.
    QCOMPARE(Entries(m_dir->path()), QStringList({u"a.png"_s, u"a.png.html"_s, u"b.png"_s, u"b.png.txt"_s}));
}

// The output cannot grow beyond 64 KiB. The test checks that a failed write leaves the earlier
// output as it was and leaves no other file beside it.
void TestCli::writeFailureKeepsEarlierOutput()
{
    // A file size limit stands in for a full disk: the output cannot grow beyond 64 KiB.
    SavePicture(Path(u"big.png"_s), nullptr, 300, 300);
    SaveText(Path(u"big.png.html"_s), "earlier output\n");
    QProcess process;
    // The modifier runs in the child before the converter starts. Both the ignored SIGXFSZ and the
    // file size limit carry over into the program, so writing past the limit returns an error
    // instead of ending the process.
    process.setChildProcessModifier([] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    // A 300 x 300 picture gives html far larger than the 64 KiB limit, so the write must fail part
    // way.
    const Run run = Start({u"big.png"_s}, &process);
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains("big.png: "), run.err.constData());
    QCOMPARE(ReadAll(Path(u"big.png.html"_s)), QByteArray("earlier output\n"));
    QCOMPARE(Entries(m_dir->path()), QStringList({u"a.png"_s, u"big.png"_s, u"big.png.html"_s}));
}

// Each row names a target for -o, the exit code, the standard output expected, and the text of the
// write error.
void TestCli::deviceTargets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err"); // why it failed; empty: standard error is empty

    QTest::newRow("null device") << u"null"_s << 0 << QByteArray() << QByteArray();
    // The full device refuses every write, so the error must be the system's own text for ENOSPC.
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
    // The path is where the node or link is made. If mknod fails below, both target and located
    // switch to the machine's own device.
    const QByteArray path = QFile::encodeName(Path(name));
    QByteArray located = path;
    if (name == u"stdout") {
        // /proc/self is resolved in whichever process opens the link. In the converter it
        // therefore names the converter's own standard output, which is the pipe to the test.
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
    // lstat examines the node or link itself, not what it points to. This lets the check below
    // notice if it was replaced.
    QCOMPARE(::lstat(located.constData(), &before), 0);
    const QStringList entries = Entries(m_dir->path());

    // Txt mode is used so the expected output for the stdout row is the short "# \n".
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
    // If the program had renamed a file over the target, the type would change and these
    // comparisons would fail.
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_rdev, before.st_rdev);
    // No temporary or partial file may be left in the folder.
    QCOMPARE(Entries(m_dir->path()), entries);
}

void TestCli::standardOutputFileIsAppendedTo()
{
    // Standard output is a file opened for appending (>> in a shell): a link to it, as
    // /dev/stdout is, adds to it.
    QCOMPARE(::symlink("/proc/self/fd/1", QFile::encodeName(Path(u"stdout"_s)).constData()), 0);
    // The log already holds a line, so the test can check that the program adds to it rather than
    // truncating it.
    const QString log = Path(u"log"_s);
    SaveText(log, "earlier lines\n");
    QProcess process;
    // Opening in Append mode gives the converter an appending standard output, just like >> in a
    // shell.
    process.setStandardOutputFile(log, QIODevice::Append);
    const Run run = Start({u"-m"_s, u"txt"_s, u"-o"_s, u"stdout"_s, u"a.png"_s}, &process);
    QCOMPARE(run.code, 0);
    // Standard output by any name gets line feeds, as with -o -.
    QCOMPARE(ReadAll(log), QByteArray("earlier lines\n# \n"));
    // The link must still point where it did, so the program wrote through it and did not replace
    // it.
    QCOMPARE(QFile::symLinkTarget(Path(u"stdout"_s)), u"/proc/self/fd/1"_s);
    QCOMPARE(Entries(m_dir->path()), QStringList({u"a.png"_s, u"log"_s, u"stdout"_s}));
}

// Unlike writeFailureKeepsEarlierOutput, the child keeps the default SIGXFSZ action, which ends
// the process when the limit is passed. A normal exit with code 1 therefore shows that the program
// handles the signal itself.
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
    // NormalExit means the process returned an exit code and was not ended by a signal.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.code, 1);
    // The message names the output file and the system's text for EFBIG.
    QVERIFY2(run.err.contains("big.png: cannot write big.png.html: " + QByteArray(std::strerror(EFBIG))),
             run.err.constData());
    QCOMPARE(ReadAll(Path(u"big.png.html"_s)), QByteArray("earlier output\n"));
    QCOMPARE(Entries(m_dir->path()), QStringList({u"a.png"_s, u"big.png"_s, u"big.png.html"_s}));
}

void TestCli::standardOutputStreams_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("name");
    // The loops make 3 × 3 = 9 rows, named like "html big.jpg". Each row runs one mode on one
    // picture format.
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
    // 333 × 700 pixels is large enough that the html and table outputs pass 1 MiB.
    SavePicture(Path(name), nullptr, 333, 700);
    const Run toFile = Start({u"-m"_s, mode, u"-o"_s, u"out"_s, name});
    QCOMPARE(toFile.code, 0);
    const QByteArray file = ReadAll(Path(u"out"_s));
    // The size check makes sure the output really spans many buffers. txt is exempt because one
    // character per pixel stays far smaller.
    QVERIFY(file.size() > (qsizetype(1) << 20) || mode == u"txt"_s);
    const Run toStdout = Start({u"-m"_s, mode, u"-o"_s, u"-"_s, name});
    QCOMPARE(toStdout.code, 0);
    QCOMPARE(toStdout.err, QByteArray());
    // Standard output must have no CR at all. Adding CR before each LF must then give exactly the
    // file's bytes.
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
    // Cutting the file at half its size leaves the PNG header readable but ends the pixel data
    // early.
    png.truncate(png.size() / 2);
    SaveText(Path(u"cut.png"_s), png);
    const Run cut = Start({u"-m"_s, u"txt"_s, u"-o"_s, u"-"_s, u"cut.png"_s});
    QCOMPARE(cut.code, 1);
    QVERIFY2(cut.err.contains("cut.png: damaged picture: file ends early"), cut.err.constData());
    // With no size options there is one character per pixel. A complete output would therefore be
    // 400 lines of 400 characters plus LF, which is 401 × 400 = 160400 bytes. Fewer bytes show the
    // output stopped at the damage.
    QVERIFY(cut.out.size() < 401 * 400);
}

void TestCli::sizeOptions_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QSize>("expected"); // characters per line and lines of txt output

    // A 40 x 30 picture.
    QTest::newRow("none: one per pixel") << QStringList() << QSize(40, 30);
    // The height is 30 × 20 / 40 = 15 pixel rows, halved for the cell shape to 7.5, which gives 8
    // lines.
    QTest::newRow("width: txt rows at half") << QStringList{u"-W"_s, u"20"_s} << QSize(20, 8);
    // With cell aspect 1 there is no halving, so the 15 rows stay 15.
    QTest::newRow("width, cell aspect 1") << QStringList{u"-W20"_s, u"--cell-aspect=1"_s} << QSize(20, 15);
    // Six lines at half height stand for 12 pixel rows. The width follows as 40 × 12 / 30 = 16.
    QTest::newRow("height") << QStringList{u"--height"_s, u"6"_s} << QSize(16, 6);
    QTest::newRow("both: stretched") << QStringList{u"-W"_s, u"7"_s, u"-H"_s, u"9"_s} << QSize(7, 9);
    // A width of 30 would need 30 × 30 / 40 / 2 = 11.25 lines, which is more than 10. So the
    // height of 10 decides, and the width is 40 × 20 / 30 = 26.67, which gives 27.
    QTest::newRow("fit") << QStringList{u"--fit"_s, u"30x10"_s} << QSize(27, 10);
    // Without --upscale the width is held at the picture's 40, which gives 15 lines.
    QTest::newRow("never larger") << QStringList{u"-W"_s, u"80"_s} << QSize(40, 15);
    // With --upscale the width is 80, and the height is 30 × 80 / 40 / 2 = 30 lines.
    QTest::newRow("larger when asked") << QStringList{u"-W"_s, u"80"_s, u"--upscale"_s} << QSize(80, 30);
    // Given both sizes, the width is still cut to 40. The height of 5 lines is kept as asked.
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
    // The output ends with a line feed, so splitting it leaves one empty last piece. That piece is
    // removed before the lines are counted.
    QCOMPARE(lines.takeLast(), QByteArray());
    QCOMPARE(lines.size(), expected.height());
    for (const QByteArray &line : lines)
        QCOMPARE(line.size(), expected.width());

    // --info must report the same output size that the conversion actually printed.
    const Run info = Start(options + QStringList{u"-m"_s, u"txt"_s, u"--info"_s, u"p.png"_s});
    QVERIFY2(info.out.contains(u"output %1 x %2"_s.arg(expected.width()).arg(expected.height()).toUtf8()),
             info.out.constData());
}

void TestCli::standardInput_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("png") << QByteArray("png");
    QTest::newRow("bmp") << QByteArray("bmp");
    // This row's name says tiff, but the file extension, and so the format SavePicture writes, is
    // tif.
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

    // The picture read by name gives the reference output. Reading from standard input must give
    // the same bytes.
    const Run fromFile = Start({u"-m"_s, u"table"_s, u"-W"_s, u"4"_s, u"-o"_s, u"-"_s, name});
    QCOMPARE(fromFile.code, 0);
    Run run = Start({u"-m"_s, u"table"_s, u"-W"_s, u"4"_s, u"-"_s}, nullptr, &bytes);
    QCOMPARE(run.code, 0);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.out, fromFile.out);

    // When -o names a file, standard output stays empty and the file gets CR LF, like any file
    // output.
    run = Start({u"-m"_s, u"table"_s, u"-W"_s, u"4"_s, u"-o"_s, u"out.html"_s, u"-"_s}, nullptr, &bytes);
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(ReadAll(Path(u"out.html"_s)), Crlf(fromFile.out));

    run = Start({u"--info"_s, u"-"_s}, nullptr, &bytes);
    QCOMPARE(run.code, 0);
    // Only the size is pinned here. The type name after "image/" depends on the row's format.
    QVERIFY2(run.out.startsWith("9 x 5, image/"), run.out.constData());

    const QByteArray text = "not a picture\n";
    run = Start({u"-"_s}, nullptr, &text);
    QCOMPARE(run.code, 1);
    // A picture read from standard input is named "-" in messages. The whole of standard error is
    // that one line, with no summary after it.
    QCOMPARE(run.err, QByteArray("tavoline-convert: -: not a picture\n"));
    QCOMPARE(run.out, QByteArray());
}

// -r converts the whole tree; with -d the sub-folders are re-created under the output folder.
// Symlinked folders are not followed, and named pipes are never opened (opening one for reading
// would wait for a writer for ever).
void TestCli::recursiveTree()
{
    // The tree mixes pictures at three depths, an empty folder, a link to a folder outside the
    // tree, a link back up the tree, and a named pipe.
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
    // The link points to the parent of sub. Following it would reach sub again, and loop without
    // end.
    QCOMPARE(::symlink("..", QFile::encodeName(tree + u"/sub/loop"_s).constData()),
             0); // back up the tree
    // The pipe's name ends in .png, so only its file type can keep it from being opened.
    QCOMPARE(::mkfifo(QFile::encodeName(tree + u"/sub/pipe.png"_s).constData(), 0600), 0);
    QVERIFY(QDir().mkpath(Path(u"out"_s)));

    Run run = Start({u"-r"_s, u"-d"_s, u"out"_s, u"-m"_s, u"txt"_s, u"tree"_s});
    QCOMPARE(run.code, 0);
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(err.contains(u"tree/link: skipped (symlinked folder, not followed)"_s), run.err.constData());
    QVERIFY2(err.contains(u"tree/sub/loop: skipped (symlinked folder, not followed)"_s), run.err.constData());
    QVERIFY2(err.contains(u"tree/sub/pipe.png: skipped (not a regular file)"_s), run.err.constData());
    QVERIFY2(err.contains(u"tree/sub/note.txt: skipped (not a picture)"_s), run.err.constData());
    // The three converted pictures are a, b and c. The four skipped entries are link, loop,
    // pipe.png and note.txt.
    QVERIFY2(err.contains(u"3 converted, 0 failed, 4 skipped, "_s), run.err.constData());
    // The empty folder is not re-created under out, and neither are the skipped links.
    QCOMPARE(Entries(Path(u"out"_s)), QStringList({u"a.png.txt"_s, u"sub"_s}));
    QCOMPARE(Entries(Path(u"out/sub"_s)), QStringList({u"b.png.txt"_s, u"deeper"_s}));
    QCOMPARE(Entries(Path(u"out/sub/deeper"_s)), QStringList{u"c.png.txt"_s});
    QCOMPARE(ReadAll(Path(u"out/sub/deeper/c.png.txt"_s)), QByteArray("# \r\n"));
    // The folder that the link points to gets no output.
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
    // This time the output folder lies inside the tree being converted.
    run = Start({u"-r"_s, u"-d"_s, u"tree/results"_s, u"-m"_s, u"txt"_s, u"tree"_s});
    QCOMPARE(run.code, 0);
    QVERIFY2(run.err.contains("tree/results: skipped (the output folder)"), run.err.constData());
    // results holds the outputs of this run only. It holds no results folder of its own, and the
    // outputs that the run without -d left in the tree are not among them.
    QCOMPARE(Entries(tree + u"/results"_s), QStringList({u"a.png.txt"_s, u"sub"_s}));
}

void TestCli::dryRunTotalsEqualWritten_data()
{
    QTest::addColumn<QStringList>("options");
    // The rows cover html, table with a page, txt, and ansi in two colour settings, so every kind
    // of output is sized.
    QTest::newRow("html") << QStringList();
    QTest::newRow("html, Chinese fill, width 7") << QStringList{u"-f"_s, u"中"_s, u"-W"_s, u"7"_s};
    QTest::newRow("table, fit, page") << QStringList{u"-m"_s, u"table"_s, u"--fit"_s, u"5x5"_s, u"--page"_s};
    QTest::newRow("txt, height 3") << QStringList{u"-m"_s, u"txt"_s, u"-H"_s, u"3"_s};
    QTest::newRow("html, ascii symbols, width 5") << QStringList{u"--symbols=ascii"_s, u"-W"_s, u"5"_s};
    QTest::newRow("ansi, 256, width 5") << QStringList{u"-m"_s, u"ansi"_s, u"--colors=256"_s, u"-W5"_s};
    QTest::newRow("ansi, full, ramp")
        << QStringList{u"-m"_s, u"ansi"_s, u"--colors=full"_s, u"--symbols=ramp"_s};
}

// The byte counts of a dry run are those the run then writes, picture by picture and in total;
// the dry run itself writes nothing.
void TestCli::dryRunTotalsEqualWritten()
{
    QFETCH(QStringList, options);
    // The pictures give three outputs: wide.png, sub/tall.bmp and the named a.png. note.txt is
    // skipped.
    QVERIFY(QDir().mkpath(Path(u"pics/sub"_s)));
    SavePicture(Path(u"pics/wide.png"_s), nullptr, 31, 7);
    SavePicture(Path(u"pics/sub/tall.bmp"_s), nullptr, 6, 19);
    SaveText(Path(u"pics/note.txt"_s), "text");
    QVERIFY(QDir().mkpath(Path(u"out"_s)));
    const QStringList arguments = options + QStringList{u"-r"_s, u"-d"_s, u"out"_s, u"pics"_s, u"a.png"_s};

    const Run dry = Start(QStringList{u"-n"_s} + arguments);
    QCOMPARE(dry.code, 0);
    QCOMPARE(Entries(Path(u"out"_s)), QStringList());
    // Neither output name may appear beside a.png, and out must stay empty after the dry run.
    QVERIFY(!QFileInfo::exists(Path(u"a.png.html"_s)) && !QFileInfo::exists(Path(u"a.png.ans"_s)));
    QList<QByteArray> lines = dry.out.split('\n');
    QCOMPARE(lines.takeLast(), QByteArray());
    // The dry run prints one line for each of the three outputs and then the total.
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
        // Each line names an output path relative to the test's folder. The file that the real run
        // wrote there must be exactly that many bytes.
        QCOMPARE(QFileInfo(Path(match.captured(1))).size(), match.captured(2).toLongLong());
        sum += match.captured(2).toLongLong();
    }
    // The per-file counts must add up to the dry run's total, and the real run's summary must
    // report that same sum as bytes written.
    QCOMPARE(sum, totalMatch.captured(1).toLongLong());
    QVERIFY2(run.err.contains(u"3 converted, 0 failed, 1 skipped, %1 bytes written"_s.arg(sum).toUtf8()),
             run.err.constData());
}

// --page: a whole page around the exact fragment, byte for byte; the title is the picture's
// name, escaped.
void TestCli::page()
{
    // The picture's name contains &, < and >, so the page title must escape each of them.
    SavePicture(Path(u"a&<b>.png"_s));
    const QByteArray expected =
        "<html>\n<head>\n<meta charset=\"utf-8\" />\n"
        "<title>a&amp;&lt;b&gt;.png</title>\n<style>body { background: #0a0; white-space: nowrap; }</style>\n"
        "</head>\n<body>\n" +
        TableText + "</body>\n</html>\n";
    // The background value is written unchanged into the page's style rule.
    Run run = Start({u"--page"_s, u"--background"_s, u"#0a0"_s, u"-m"_s, u"table"_s, u"a&<b>.png"_s});
    QCOMPARE(run.code, 0);
    QCOMPARE(ReadAll(Path(u"a&<b>.png.html"_s)), Crlf(expected));

    run = Start({u"--page"_s, u"-o"_s, u"-"_s, u"a.png"_s});
    QCOMPARE(run.code, 0);
    // Without --background the page uses white. On standard output the page keeps bare line feeds.
    QCOMPARE(run.out, "<html>\n<head>\n<meta charset=\"utf-8\" />\n<title>a.png</title>\n"
                      "<style>body { background: white; white-space: nowrap; }</style>\n</head>\n<body>\n" +
                          HtmlText(50, 10, "0") + "</body>\n</html>\n");
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
