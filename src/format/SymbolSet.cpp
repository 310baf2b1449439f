#include "SymbolSet.h"

#include <algorithm>

namespace {

using Coverage = std::array<float, SymbolSet::Samples>;

struct Rect
{
    double x0, y0, x1, y1; // fractions of the cell
};

// The part of each sample the rectangles cover (they never overlap).
Coverage FromRects(std::initializer_list<Rect> rects)
{
    Coverage coverage{};
    constexpr int columns = SymbolSet::Columns;
    constexpr int rows = SymbolSet::Rows;
    for (const Rect &r : rects) {
        for (int y = 0; y < rows; ++y) {
            const double top = double(y) / rows, bottom = double(y + 1) / rows;
            const double oy = std::max(0.0, std::min(bottom, r.y1) - std::max(top, r.y0)) * rows;
            for (int x = 0; x < columns; ++x) {
                const double left = double(x) / columns, right = double(x + 1) / columns;
                const double ox = std::max(0.0, std::min(right, r.x1) - std::max(left, r.x0)) * columns;
                coverage[size_t(y * columns + x)] += float(ox * oy);
            }
        }
    }
    for (float &c : coverage)
        c = std::min(c, 1.0f);
    return coverage;
}

Coverage FromBytes(const uchar *values)
{
    Coverage coverage{};
    for (int i = 0; i < SymbolSet::Samples; ++i)
        coverage[size_t(i)] = float(values[i]) / 255.0f;
    return coverage;
}

// Quadrants as bits: 1 upper left, 2 upper right, 4 lower left, 8 lower right.
Coverage Quadrants(int bits)
{
    Coverage coverage{};
    const Coverage parts[4] = {FromRects({{0, 0, .5, .5}}), FromRects({{.5, 0, 1, .5}}),
                               FromRects({{0, .5, .5, 1}}), FromRects({{.5, .5, 1, 1}})};
    for (int q = 0; q < 4; ++q) {
        if (bits >> q & 1) {
            for (size_t i = 0; i < coverage.size(); ++i)
                coverage[i] += parts[q][i];
        }
    }
    return coverage;
}

// Sextant cells as bits: bit 2 * row + column, rows of a third of the cell from the top.
Coverage Sextants(int bits)
{
    Coverage coverage{};
    for (int bit = 0; bit < 6; ++bit) {
        if (!(bits >> bit & 1))
            continue;
        const double x = bit % 2, y = bit / 2;
        const Coverage part = FromRects({{x / 2, y / 3, (x + 1) / 2, (y + 1) / 3}});
        for (size_t i = 0; i < coverage.size(); ++i)
            coverage[i] += part[i];
    }
    for (float &c : coverage)
        c = std::min(c, 1.0f);
    return coverage;
}

QByteArray Utf8(char32_t code)
{
    return QString::fromUcs4(&code, 1).toUtf8();
}

} // namespace

SymbolSet::SymbolSet(Kind kind) : m_kind(kind)
{
    switch (kind) {
    case Kind::Blocks:
        AddBlocks();
        break;
    case Kind::Sextants:
        AddSextants();
        break;
    case Kind::Braille:
        AddBraille();
        break;
    case Kind::Ascii:
        AddAscii(false);
        break;
    case Kind::HtmlAscii:
        AddAscii(true);
        break;
    case Kind::All:
        AddBlocks();
        AddSextants();
        AddBraille();
        AddAscii(false);
        break;
    }
}

bool SymbolSet::KindFromName(const QString &name, Kind &kind)
{
    if (name == QLatin1StringView("blocks"))
        kind = Kind::Blocks;
    else if (name == QLatin1StringView("sextants"))
        kind = Kind::Sextants;
    else if (name == QLatin1StringView("braille"))
        kind = Kind::Braille;
    else if (name == QLatin1StringView("ascii"))
        kind = Kind::Ascii;
    else if (name == QLatin1StringView("all"))
        kind = Kind::All;
    else
        return false;
    return true;
}

void SymbolSet::Add(char32_t code, const Coverage &coverage)
{
    const QByteArray utf8 = Utf8(code);
    if (std::any_of(m_symbols.begin(), m_symbols.end(), [&](const Symbol &s) { return s.utf8 == utf8; }))
        return;
    Symbol symbol;
    symbol.utf8 = utf8;
    symbol.coverage = coverage;
    for (float c : coverage) {
        symbol.sum += c;
        symbol.squares += c * c;
    }
    symbol.spread = std::max(0.0f, symbol.squares - symbol.sum * symbol.sum / Samples);
    // Rounding leaves flat masks a trace of spread; they are flat.
    if (symbol.spread < 1e-4f)
        symbol.spread = 0;
    m_symbols.push_back(symbol);
}

void SymbolSet::AddBlocks()
{
    Add(U' ', FromRects({}));
    // Of two shapes that are each other's inverse the first is taken on a tie: the left half,
    // the upper half, the lower eighths.
    Add(U'\u258C', FromRects({{0, 0, .5, 1}}));
    Add(U'\u2580', FromRects({{0, 0, 1, .5}}));
    for (int k = 1; k <= 8; ++k) // lower eighths to the full block
        Add(char32_t(0x2580 + k), FromRects({{0, 1 - k / 8.0, 1, 1}}));
    for (int k = 1; k <= 7; ++k) // left seven eighths to one eighth
        Add(char32_t(0x2590 - k), FromRects({{0, 0, k / 8.0, 1}}));
    Add(U'\u2590', FromRects({{.5, 0, 1, 1}}));
    Add(U'\u2594', FromRects({{0, 0, 1, 1 / 8.0}}));
    Add(U'\u2595', FromRects({{7 / 8.0, 0, 1, 1}}));
    // U+2596 to U+259F, in code order.
    constexpr int quadrants[] = {4, 8, 1, 13, 9, 7, 11, 2, 6, 14};
    for (int i = 0; i < 10; ++i)
        Add(char32_t(0x2596 + i), Quadrants(quadrants[i]));
}

void SymbolSet::AddSextants()
{
    Add(U' ', FromRects({}));
    Add(U'\u258C', FromRects({{0, 0, .5, 1}}));
    Add(U'\u2590', FromRects({{.5, 0, 1, 1}}));
    Add(U'\u2588', FromRects({{0, 0, 1, 1}}));
    // U+1FB00 is pattern 1; the two half blocks (21 and 42) are not repeated among them.
    char32_t code = 0x1FB00;
    for (int bits = 1; bits < 63; ++bits) {
        if (bits != 21 && bits != 42)
            Add(code++, Sextants(bits));
    }
}

void SymbolSet::AddBraille()
{
    Add(U' ', FromRects({}));
    for (int dots = 1; dots < 256; ++dots)
        Add(char32_t(0x2800 + dots), FromBytes(GlyphCoverage::ForBraille(dots)));
}

void SymbolSet::AddAscii(bool html)
{
    for (char c = 0x20; c < 0x7F; ++c) {
        if (html && (c == ' ' || c == '<' || c == '>' || c == '&'))
            continue;
        Add(char32_t(c), FromBytes(GlyphCoverage::ForAscii(c)));
    }
}
