/*
 * Checks which symbol CellMatcher::Find picks for a cell of colour samples, and with what
 * foreground and background, across symbol sets and colour modes. MakeCell builds every cell from
 * a function of sample column and row. Pattern supplies dark and light half, quarter and corner
 * shapes, and GlyphCell paints a symbol's own coverage between Dark and Light. Each test builds a
 * SymbolSet, a CellMatcher over it, and then a cell. It then reads the Match's symbol index back
 * through the set's Symbols() and compares it, along with the colours in the Match.
 */
#include "CellMatcher.h"
#include "SymbolSet.h"

#include <QTest>
#include <cmath>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Colors = AnsiStyle::Colors;
using Kind = SymbolSet::Kind;
using Cell = std::vector<uchar>;

// Ink and paper colours. Their channels differ from each other, so the glyph test can check the
// found ink against Dark channel by channel.
constexpr quint32 Dark = 0x0A141E;
constexpr quint32 Light = 0xF0E6DC;

// A cell of samples, the colour of each from its column and row.
Cell MakeCell(const std::function<quint32(int x, int y)> &colour)
{
    // Samples go row by row, three bytes each, with red taken from the top byte of the 0xRRGGBB
    // value, green from the middle byte and blue from the low byte.
    Cell cell;
    for (int y = 0; y < SymbolSet::Rows; ++y) {
        for (int x = 0; x < SymbolSet::Columns; ++x) {
            const quint32 rgb = colour(x, y);
            cell.push_back(uchar(rgb >> 16));
            cell.push_back(uchar(rgb >> 8));
            cell.push_back(uchar(rgb));
        }
    }
    return cell;
}

// Dark where a glyph covers the cell, light elsewhere, mixed by its coverage.
Cell GlyphCell(const uchar *coverage)
{
    return MakeCell([coverage](int x, int y) {
        const int c = coverage[y * SymbolSet::Columns + x];
        quint32 rgb = 0;
        for (int shift : {16, 8, 0}) {
            const int dark = int(Dark >> shift & 0xFF), light = int(Light >> shift & 0xFF);
            // Per-channel mix by coverage, with the +127 rounding to nearest. For red (Dark 10,
            // Light 240) and c = 128: (1280 + 30480 + 127) / 255 = 125. Coverage 255 gives Dark
            // exactly and coverage 0 gives Light.
            rgb |= quint32((dark * c + light * (255 - c) + 127) / 255) << shift;
        }
        return rgb;
    });
}

QString SymbolOf(const SymbolSet &set, const CellMatcher::Match &match)
{
    // match.symbol is an index into the set's Symbols(). That symbol's UTF-8 bytes are decoded for
    // comparison with the expected strings.
    return QString::fromUtf8(set.Symbols()[size_t(match.symbol)].utf8);
}

// Columns 0 and 1 are the left half, rows 0 to 3 the upper half.
quint32 Pattern(const QString &name, int x, int y)
{
    // Any name not listed leaves on false, so the cell comes out flat Light just as with "flat".
    const bool left = x < 2, top = y < 4;
    bool on = false;
    if (name == u"vertical edge")
        on = left;
    else if (name == u"horizontal edge")
        on = top;
    else if (name == u"corner")
        on = left && top;
    else if (name == u"diagonal quadrants")
        on = left == top;
    else if (name == u"lower quarter")
        on = y >= 6;
    else if (name == u"flat")
        on = false;
    return on ? Dark : Light;
}

} // namespace

class TestCellMatcher : public QObject
{
    Q_OBJECT

private slots:
    void shapes_data();
    void shapes();
    void glyphs_data();
    void glyphs();
    void twoColours();
    void flat();
    void palette_data();
    void palette();
    void blackAndWhite_data();
    void blackAndWhite();
    void setsHaveTheirSymbols();
};

void TestCellMatcher::shapes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("pattern");
    // Either of a shape and its inverse draws the cell, with the colours swapped.
    QTest::addColumn<QStringList>("symbols");

    QTest::newRow("vertical edge") << int(Kind::Blocks) << u"vertical edge"_s << QStringList{u"▌"_s};
    QTest::newRow("horizontal edge") << int(Kind::Blocks) << u"horizontal edge"_s << QStringList{u"▀"_s};
    QTest::newRow("corner") << int(Kind::Blocks) << u"corner"_s << QStringList{u"▘"_s, u"▟"_s};
    QTest::newRow("diagonal") << int(Kind::Blocks) << u"diagonal quadrants"_s << QStringList{u"▚"_s, u"▞"_s};
    QTest::newRow("lower quarter") << int(Kind::Blocks) << u"lower quarter"_s << QStringList{u"▂"_s};
    QTest::newRow("flat") << int(Kind::Blocks) << u"flat"_s << QStringList{u" "_s};
    QTest::newRow("vertical edge, all") << int(Kind::All) << u"vertical edge"_s << QStringList{u"▌"_s};
}

void TestCellMatcher::shapes()
{
    QFETCH(int, kind);
    QFETCH(QString, pattern);
    QFETCH(QStringList, symbols);
    const SymbolSet set{Kind(kind)};
    const CellMatcher matcher(set, Colors::Full);
    const Cell cell = MakeCell([&](int x, int y) { return Pattern(pattern, x, y); });
    const CellMatcher::Match match = matcher.Find(cell.data());
    // The failure message names the symbol actually found.
    QVERIFY2(symbols.contains(SymbolOf(set, match)), qPrintable(SymbolOf(set, match)));
}

void TestCellMatcher::glyphs_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("glyph");

    for (const char *glyph : {"/", "\\", "o", "T", "_", "|", "#"})
        QTest::newRow(glyph) << int(Kind::Ascii) << QString::fromLatin1(glyph);
    QTest::newRow("braille, one column") << int(Kind::Braille) << u"⡇"_s;
    QTest::newRow("braille, diagonal") << int(Kind::Braille) << u"⢣"_s;
    // These code points lie beyond the Basic Multilingual Plane, so they are built from UCS-4 and
    // take a surrogate pair in QString.
    QTest::newRow("sextant corner") << int(Kind::Sextants) << QString::fromUcs4(U"\U0001FB00", 1);
    QTest::newRow("sextant diagonal") << int(Kind::Sextants) << QString::fromUcs4(U"\U0001FB16", 1);
}

void TestCellMatcher::glyphs()
{
    QFETCH(int, kind);
    QFETCH(QString, glyph);
    const SymbolSet set{Kind(kind)};
    std::vector<uchar> coverage;
    // The coverage is gathered by matching UTF-8 bytes. A glyph that is missing from the set, or
    // listed twice, gives a size other than Samples, and the comparison below fails.
    for (const SymbolSet::Symbol &symbol : set.Symbols()) {
        if (symbol.utf8 == glyph.toUtf8()) {
            for (float c : symbol.coverage)
                coverage.push_back(uchar(std::lround(c * 255)));
        }
    }
    QCOMPARE(int(coverage.size()), SymbolSet::Samples);
    const Cell cell = GlyphCell(coverage.data());
    // Black and white, the ink is dark: the glyph itself.
    QCOMPARE(SymbolOf(set, CellMatcher(set, Colors::None).Find(cell.data())), glyph);
    // In colour the glyph, or its inverse with the colours swapped.
    const CellMatcher::Match match = CellMatcher(set, Colors::Full).Find(cell.data());
    const auto &found = set.Symbols()[size_t(match.symbol)].coverage;
    bool same = true, inverse = true;
    for (int i = 0; i < SymbolSet::Samples; ++i) {
        // Coverage was rounded to whole bytes with lround, so a true match differs by at most one
        // half. The bound of 1 allows for that while still telling neighbouring symbols apart.
        same = same && std::abs(found[size_t(i)] * 255 - coverage[size_t(i)]) < 1;
        inverse = inverse && std::abs((1 - found[size_t(i)]) * 255 - coverage[size_t(i)]) < 1;
    }
    QVERIFY2(same || inverse, qPrintable(SymbolOf(set, match)));
    // The mixed samples are rounded to bytes, which thin glyphs magnify: the ink is within 3.
    const int ink = same ? match.foreground : match.background;
    for (int shift : {16, 8, 0})
        QVERIFY(std::abs((ink >> shift & 0xFF) - int(Dark >> shift & 0xFF)) <= 3);
}

void TestCellMatcher::twoColours()
{
    const SymbolSet set(Kind::Blocks);
    const CellMatcher matcher(set, Colors::Full);
    // Left half one colour and right half another. The exact colours must come back, the left half
    // as foreground under ▌.
    const Cell cell = MakeCell([](int x, int) { return x < 2 ? 0x0AC81Eu : 0xFA055Au; });
    const CellMatcher::Match match = matcher.Find(cell.data());
    QCOMPARE(SymbolOf(set, match), u"▌"_s);
    QCOMPARE(match.foreground, 0x0AC81E);
    QCOMPARE(match.background, 0xFA055A);
}

void TestCellMatcher::flat()
{
    for (Kind kind : {Kind::Blocks, Kind::Sextants, Kind::Braille, Kind::Ascii, Kind::All}) {
        const SymbolSet set(kind);
        const CellMatcher matcher(set, Colors::Full);
        // A flat cell needs no ink: a space, with the cell's colour as background and the
        // foreground left as AnyColour.
        const Cell cell = MakeCell([](int, int) { return 0x336699u; });
        const CellMatcher::Match match = matcher.Find(cell.data());
        QCOMPARE(SymbolOf(set, match), u" "_s);
        QCOMPARE(match.background, 0x336699);
        QCOMPARE(match.foreground, CellMatcher::AnyColour);
    }
}

void TestCellMatcher::palette_data()
{
    QTest::addColumn<int>("colors");
    QTest::addColumn<quint32>("left");
    QTest::addColumn<quint32>("right");
    QTest::addColumn<int>("foreground");
    QTest::addColumn<int>("background");

    // The cube's red and blue, and colours near them.
    QTest::newRow("256, exact") << int(Colors::Colors256) << 0xFF0000u << 0x0000FFu << 196 << 21;
    QTest::newRow("256, near") << int(Colors::Colors256) << 0xF80602u << 0x0503F5u << 196 << 21;
    // A dark grey and a cube colour: the grey ramp's 236 (48) is nearer than the cube's 59 (95).
    QTest::newRow("256, grey and orange") << int(Colors::Colors256) << 0x303030u << 0xFF8700u << 236 << 208;
    // Indices 0 to 7 are the standard ANSI colours (1 red, 2 green, 6 cyan) and 8 to 15 their
    // bright forms. The near rows expect the nearest entry.
    QTest::newRow("16, exact") << int(Colors::Colors16) << 0xCD0000u << 0x00CDCDu << 1 << 6;
    QTest::newRow("16, bright") << int(Colors::Colors16) << 0xFAFAFAu << 0x5C5CFFu << 15 << 12;
    QTest::newRow("16, near") << int(Colors::Colors16) << 0x10C010u << 0x7A7A80u << 2 << 8;
}

void TestCellMatcher::palette()
{
    QFETCH(int, colors);
    QFETCH(quint32, left);
    QFETCH(quint32, right);
    QFETCH(int, foreground);
    QFETCH(int, background);
    const SymbolSet set(Kind::Blocks);
    const CellMatcher matcher(set, Colors(colors));
    const Cell cell = MakeCell([&](int x, int) { return x < 2 ? left : right; });
    const CellMatcher::Match match = matcher.Find(cell.data());
    const QString symbol = SymbolOf(set, match);
    // Either half block draws this cell. ▐ puts the right half in the foreground, so the expected
    // pair is swapped for it.
    if (symbol == u"▐"_s) {
        QCOMPARE(match.foreground, background);
        QCOMPARE(match.background, foreground);
    } else {
        QCOMPARE(symbol, u"▌"_s);
        QCOMPARE(match.foreground, foreground);
        QCOMPARE(match.background, background);
    }
}

void TestCellMatcher::blackAndWhite_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("invert");
    QTest::addColumn<QString>("symbol");

    // Ink is dark on light paper, and light when inverted.
    QTest::newRow("vertical edge") << u"vertical edge"_s << false << u"▌"_s;
    QTest::newRow("vertical edge, inverted") << u"vertical edge"_s << true << u"▐"_s;
    QTest::newRow("corner") << u"corner"_s << false << u"▘"_s;
    QTest::newRow("corner, inverted") << u"corner"_s << true << u"▟"_s;
    QTest::newRow("flat light") << u"flat"_s << false << u" "_s;
    QTest::newRow("flat light, inverted") << u"flat"_s << true << u"█"_s;
}

void TestCellMatcher::blackAndWhite()
{
    QFETCH(QString, pattern);
    QFETCH(bool, invert);
    QFETCH(QString, symbol);
    const SymbolSet set(Kind::Blocks);
    // In black-and-white mode the Match carries NoColour for both sides. The ink is dark on light
    // paper, or light when the third argument inverts it.
    const CellMatcher matcher(set, Colors::None, invert);
    const Cell cell = MakeCell([&](int x, int y) { return Pattern(pattern, x, y); });
    const CellMatcher::Match match = matcher.Find(cell.data());
    QCOMPARE(SymbolOf(set, match), symbol);
    QCOMPARE(match.foreground, CellMatcher::NoColour);
    QCOMPARE(match.background, CellMatcher::NoColour);
}

void TestCellMatcher::setsHaveTheirSymbols()
{
    // Builds a fresh set for each kind and counts its symbols.
    const auto count = [](Kind kind) { return int(SymbolSet(kind).Symbols().size()); };
    QCOMPARE(count(Kind::Blocks), 30); // space and the block elements but the three shades
    QCOMPARE(count(Kind::Sextants), 64);
    QCOMPARE(count(Kind::Braille), 256);
    QCOMPARE(count(Kind::Ascii), 95);
    QCOMPARE(count(Kind::HtmlAscii), 91);
    // All holds the 30 block symbols plus 60 sextant, 255 Braille and 94 ASCII symbols, 439 in
    // total.
    QCOMPARE(count(Kind::All), 30 + 60 + 255 + 94);
    const SymbolSet all(Kind::All);
    for (const SymbolSet::Symbol &symbol : all.Symbols())
        QVERIFY(symbol.sum >= 0 && symbol.sum <= SymbolSet::Samples);
}

QTEST_APPLESS_MAIN(TestCellMatcher)
#include "tst_CellMatcher.moc"
