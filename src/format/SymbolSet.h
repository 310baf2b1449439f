#pragma once

#include "GlyphCoverage.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <vector>

// The characters a cell may be drawn with, each with the part of the cell it covers: a grid of
// Columns x Rows samples, row by row, each from 0 (background) to 1 (foreground). Block elements
// and sextants are exact rectangles, as terminals draw them; ASCII and braille are the glyphs of
// a common monospace font (GlyphCoverage).
class SymbolSet
{
public:
    static constexpr int Columns = GlyphCoverage::Columns;
    static constexpr int Rows = GlyphCoverage::Rows;
    static constexpr int Samples = GlyphCoverage::Samples;

    enum class Kind
    {
        Blocks,    // space, halves, quadrants, eighths and the other block elements (U+2580 to U+259F)
        Sextants,  // space, halves, full block and the 2 x 3 sextants (U+1FB00 to U+1FB3B)
        Braille,   // space and the 2 x 4 dot patterns (U+2801 to U+28FF)
        Ascii,     // printable ASCII, space to '~'
        HtmlAscii, // printable ASCII that stands in HTML text as itself: no space, '<', '>' or '&'
        All,       // all of the above
    };

    struct Symbol
    {
        QByteArray utf8;
        std::array<float, Samples> coverage{};
        float sum = 0;     // of the coverage
        float spread = 0;  // sum of squared differences from the coverage's mean; 0 for a flat one
        float squares = 0; // sum of the squared coverage
    };

    explicit SymbolSet(Kind kind);

    // The names the command line takes (blocks, sextants, braille, ascii, all); false for others.
    static bool KindFromName(const QString &name, Kind &kind);

    Kind GetKind() const { return m_kind; }
    const std::vector<Symbol> &Symbols() const { return m_symbols; }
    // Index of the space, which every set but HtmlAscii begins with; -1 when there is none.
    int SpaceIndex() const { return m_symbols.front().utf8 == " " ? 0 : -1; }

private:
    void AddBlocks();
    void AddSextants();
    void AddBraille();
    void AddAscii(bool html);
    // Adds code unless the set has it already.
    void Add(char32_t code, const std::array<float, Samples> &coverage);

    Kind m_kind;
    std::vector<Symbol> m_symbols;
};
