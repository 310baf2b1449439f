/*
 * Checks the ANSI text output for pictures: CPictureConverter in Ansi mode under each AnsiStyle
 * colour depth and symbol kind, the palette lookups for 256 and 16 colours, the colour depth
 * chosen from environment values, how AnsiFormatter handles a long line of one colour, and how
 * many columns a fill character takes. The expected outputs are byte strings built from escape
 * sequences and the Upper, Lower, Full and Reset constants. escapes also checks that MeasureOutput
 * equals the real byte count for "\n" and "\r\n" line ends.
 */
#include "AnsiFormatter.h"
#include "AnsiPalette.h"
#include "AnsiStyle.h"
#include "CPictureConverter.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Colors = AnsiStyle::Colors;
using Symbols = AnsiStyle::Symbols;

// Two columns, two rows: red, red above black, white. Red is dark (grey 76), so every cell
// differs from its neighbour in something.
QImage RedOverBlackWhite(int rows = 2)
{
    // RGB32 keeps every pixel opaque. rows = 1 keeps only the red line, which gives the odd-height
    // case.
    QImage image(2, rows, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(255, 0, 0));
    if (rows > 1) {
        image.setPixel(0, 1, qRgb(0, 0, 0));
        image.setPixel(1, 1, qRgb(255, 255, 255));
    }
    return image;
}

const QByteArray Upper = "\xE2\x96\x80";
const QByteArray Lower = "\xE2\x96\x84";
const QByteArray Full = "\xE2\x96\x88";
// Every coloured line ends with Reset before its line end; lines without colour have no escape at
// all.
const QByteArray Reset = "\x1b[0m";

} // namespace

class TestAnsiFormatter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void escapes_data();
    void escapes();
    void nearest_data();
    void nearest();
    void environment_data();
    void environment();
    void longLinesRepeatNoEscape();
    void wideFill_data();
    void wideFill();

private:
    QTemporaryDir m_dir;
};

void TestAnsiFormatter::escapes_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<int>("colors");
    QTest::addColumn<int>("symbols");
    QTest::addColumn<bool>("invert");
    QTest::addColumn<QByteArray>("expected");

    // The enums are stored as int because the columns are declared int; escapes casts them back.
    auto row = [](const char *name, const QImage &picture, Colors colors, Symbols symbols, bool invert,
                  const QByteArray &expected) {
        QTest::newRow(name) << picture << int(colors) << int(symbols) << invert << expected;
    };
    const QImage picture = RedOverBlackWhite();
    // Half blocks: the upper pixel is the foreground, the lower one the background; only what
    // changes is sent.
    row("full, half", picture, Colors::Full, Symbols::Half, false,
        "\x1b[38;2;255;0;0;48;2;0;0;0m" + Upper + "\x1b[48;2;255;255;255m" + Upper + Reset + "\n");
    row("256, half", picture, Colors::Colors256, Symbols::Half, false,
        "\x1b[38;5;196;48;5;16m" + Upper + "\x1b[48;5;231m" + Upper + Reset + "\n");
    row("16, half", picture, Colors::Colors16, Symbols::Half, false,
        "\x1b[91;40m" + Upper + "\x1b[107m" + Upper + Reset + "\n");
    // No colour: dark pixels are drawn.
    row("none, half", picture, Colors::None, Symbols::Half, false, Full + Upper + "\n");
    // Without colour, a glyph draws the dark pixels. The first cell is red over black, both dark,
    // so it is Full normally and a space when inverted. The second is red over white: Upper
    // normally, Lower when inverted.
    row("none, half, inverted", picture, Colors::None, Symbols::Half, true, " " + Lower + "\n");
    // The last line of an odd height has no lower pixel: the background stays the terminal's.
    row("full, half, odd height", RedOverBlackWhite(1), Colors::Full, Symbols::Half, false,
        "\x1b[38;2;255;0;0m" + Upper + Upper + Reset + "\n");

    // One row per line, the characters in the foreground colour.
    row("full, fill", picture, Colors::Full, Symbols::Fill, false,
        "\x1b[38;2;255;0;0m00" + Reset + "\n\x1b[38;2;0;0;0m0\x1b[38;2;255;255;255m0" + Reset + "\n");
    row("256, fill", picture, Colors::Colors256, Symbols::Fill, false,
        "\x1b[38;5;196m00" + Reset + "\n\x1b[38;5;16m0\x1b[38;5;231m0" + Reset + "\n");
    row("16, fill", picture, Colors::Colors16, Symbols::Fill, false,
        "\x1b[91m00" + Reset + "\n\x1b[30m0\x1b[97m0" + Reset + "\n");
    // Without colour, Fill falls back to the ramp, so its output is the same as the "none, ramp"
    // row.
    row("none, fill is the ramp", picture, Colors::None, Symbols::Fill, false, "XX\n# \n");

    // The ramp picks the character from the grey level: red gives "X", black "#", white " ";
    // inverted they give "=", " " and "#".
    row("full, ramp", picture, Colors::Full, Symbols::Ramp, false,
        "\x1b[38;2;255;0;0mXX" + Reset + "\n\x1b[38;2;0;0;0m#\x1b[38;2;255;255;255m " + Reset + "\n");
    row("16, ramp, inverted", picture, Colors::Colors16, Symbols::Ramp, true,
        "\x1b[91m==" + Reset + "\n\x1b[30m \x1b[97m#" + Reset + "\n");
    row("none, ramp", picture, Colors::None, Symbols::Ramp, false, "XX\n# \n");
    row("none, ramp, inverted", picture, Colors::None, Symbols::Ramp, true, "==\n #\n");
}

// Through the converter, as the command line runs it.
void TestAnsiFormatter::escapes()
{
    QFETCH(QImage, picture);
    QFETCH(int, colors);
    QFETCH(int, symbols);
    QFETCH(bool, invert);
    QFETCH(QByteArray, expected);

    const QString path = m_dir.filePath(QStringLiteral("p.png"));
    QVERIFY(picture.save(path));
    // The picture goes through a PNG on disk, which is lossless, so the converter reads back
    // exactly these pixels.
    CPictureConverter converter(path);
    QVERIFY(converter.IsLoaded());
    AnsiStyle style;
    style.colors = Colors(colors);
    style.symbols = Symbols(symbols);
    style.invert = invert;
    converter.SetMode(Ansi);
    converter.SetAnsiStyle(style);
    QByteArray out;
    QVERIFY(converter.ConvertToString(out));
    QCOMPARE(out, expected);
    QCOMPARE(converter.MeasureOutput(path, "\n"), qint64(expected.size()));
    // "\r\n" adds one byte for every line end.
    QCOMPARE(converter.MeasureOutput(path, "\r\n"), qint64(expected.size() + expected.count('\n')));
}

void TestAnsiFormatter::nearest_data()
{
    QTest::addColumn<quint32>("rgb");
    QTest::addColumn<int>("index256");
    QTest::addColumn<int>("index16");

    QTest::newRow("black") << 0x000000u << 16 << 0;
    QTest::newRow("white") << 0xFFFFFFu << 231 << 15;
    QTest::newRow("pure red") << 0xFF0000u << 196 << 9;
    QTest::newRow("dark red") << 0xC80000u << 160 << 1;
    // Greys fall on the grey ramp (8, 18, ..., 238), which is finer than the cube's greys.
    QTest::newRow("grey 128") << 0x808080u << 244 << 8;
    QTest::newRow("grey 100") << 0x646464u << 241 << 8;
    // Between cube levels 95 and 135 the nearer is taken per channel here.
    QTest::newRow("orange") << 0xFF8700u << 208 << 3;
    QTest::newRow("light grey") << 0xDCDCDCu << 253 << 7;
}

void TestAnsiFormatter::nearest()
{
    QFETCH(quint32, rgb);
    QFETCH(int, index256);
    QFETCH(int, index16);
    AnsiPalette palette;
    QCOMPARE(palette.Nearest256(rgb), index256);
    // The second lookup must give the same index from the palette's cache.
    QCOMPARE(palette.Nearest256(rgb), index256); // from its cache
    QCOMPARE(AnsiPalette::Nearest16(rgb), index16);
    // No other entry is nearer by the distance.
    const qint64 best = AnsiPalette::Distance(rgb, AnsiPalette::Colour256(index256));
    for (int i = 16; i < 256; ++i)
        QVERIFY(AnsiPalette::Distance(rgb, AnsiPalette::Colour256(i)) >= best);
}

void TestAnsiFormatter::environment_data()
{
    QTest::addColumn<QByteArray>("colorTerm");
    QTest::addColumn<QByteArray>("term");
    QTest::addColumn<bool>("noColor");
    QTest::addColumn<int>("colors");

    // COLORTERM "truecolor" or "24bit" gives Full whatever TERM is. "xterm-256color" gives 256.
    // "xterm" and "linux" give 16. "dumb" or an empty TERM gives None, and noColor gives None even
    // with truecolor.
    QTest::newRow("truecolor") << QByteArray("truecolor") << QByteArray("xterm") << false
                               << int(Colors::Full);
    QTest::newRow("24bit") << QByteArray("24bit") << QByteArray("xterm-256color") << false
                           << int(Colors::Full);
    QTest::newRow("256") << QByteArray() << QByteArray("xterm-256color") << false << int(Colors::Colors256);
    QTest::newRow("xterm") << QByteArray() << QByteArray("xterm") << false << int(Colors::Colors16);
    QTest::newRow("linux console") << QByteArray() << QByteArray("linux") << false << int(Colors::Colors16);
    QTest::newRow("dumb") << QByteArray() << QByteArray("dumb") << false << int(Colors::None);
    QTest::newRow("no TERM") << QByteArray() << QByteArray() << false << int(Colors::None);
    QTest::newRow("NO_COLOR") << QByteArray("truecolor") << QByteArray("xterm") << true << int(Colors::None);
}

void TestAnsiFormatter::environment()
{
    QFETCH(QByteArray, colorTerm);
    QFETCH(QByteArray, term);
    QFETCH(bool, noColor);
    QFETCH(int, colors);
    QCOMPARE(int(AnsiStyle::ColorsFromEnvironment(colorTerm, term, noColor)), colors);
}

// A line of one colour sends it once, however long.
void TestAnsiFormatter::longLinesRepeatNoEscape()
{
    const int width = 1000;
    // 1000 pixels of three bytes each, every byte 0x80, which is grey 128 (index 244 in the
    // nearest table). The same buffer is passed as the upper and the lower row, so every cell has
    // the same foreground and background and one escape covers the whole line.
    const QByteArray grey(width * 3, char(0x80));
    AnsiStyle style;
    style.colors = Colors::Colors256;
    AnsiFormatter formatter(style, width, "\r\n");
    QByteArray line;
    formatter.AppendLine(line, reinterpret_cast<const uchar *>(grey.constData()),
                         reinterpret_cast<const uchar *>(grey.constData()));
    QCOMPARE(line, "\x1b[38;5;244;48;5;244m" + Upper.repeated(width) + Reset + "\r\n");
    // The line must fit within the size MaxLineBytes reports.
    QVERIFY(line.size() <= formatter.MaxLineBytes());
}

void TestAnsiFormatter::wideFill_data()
{
    QTest::addColumn<QByteArray>("fill");
    QTest::addColumn<int>("columns");
    QTest::newRow("digit") << QByteArray("0") << 1;
    QTest::newRow("Chinese") << QByteArray("中") << 2;
    QTest::newRow("Hangul") << QByteArray("한") << 2;
    QTest::newRow("full-width A") << QByteArray("Ａ") << 2;
    // A four-byte UTF-8 fill must still count as two columns.
    QTest::newRow("emoji, outside the first plane") << QByteArray("\xF0\x9F\x98\x80") << 2;
    QTest::newRow("block") << QByteArray("█") << 1;
    QTest::newRow("accented") << QByteArray("é") << 1;
}

// A wide fill takes two columns and makes an about square cell; the other symbols one column.
void TestAnsiFormatter::wideFill()
{
    QFETCH(QByteArray, fill);
    QFETCH(int, columns);
    AnsiStyle style;
    style.symbols = Symbols::Fill;
    style.fill = fill;
    // CellAspect is 0.5 per column: 0.5 for a narrow fill and 1.0 for a wide one.
    QCOMPARE(style.ColumnsPerElement(), columns);
    QCOMPARE(style.CellAspect(), 0.5 * columns);
    // Without colour, or with Half symbols, one element takes one column whatever the fill is.
    style.colors = Colors::None; // drawn as the ramp
    QCOMPARE(style.ColumnsPerElement(), 1);
    style.colors = Colors::Full;
    style.symbols = Symbols::Half;
    QCOMPARE(style.ColumnsPerElement(), 1);
    QCOMPARE(style.CellAspect(), 1.0);
}

QTEST_GUILESS_MAIN(TestAnsiFormatter)
#include "tst_AnsiFormatter.moc"
