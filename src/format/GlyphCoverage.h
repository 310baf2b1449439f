#pragma once

#include <QtGlobal>
#include <array>

// How much of each part of a terminal's character cell the glyphs of a common monospace font
// cover (DejaVu Sans Mono, its braille from DejaVu Sans as terminals fall back to it): a grid of
// Columns x Rows parts, row by row, each 0 (empty) to 255 (covered). Measured once from the font
// (scripts/make-glyph-coverage), so no font is needed at run time.
class GlyphCoverage
{
public:
    static constexpr int Columns = 4;
    static constexpr int Rows = 8;
    static constexpr int Samples = Columns * Rows;

    // Printable ASCII (space to '~'); anything else gives the space's.
    static const uchar *ForAscii(char c);
    // The braille pattern U+2800 + dots (bit 0 dot 1, ..., bit 7 dot 8).
    static const uchar *ForBraille(int dots);
};
