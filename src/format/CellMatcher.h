#pragma once

#include "AnsiStyle.h"
#include "SymbolSet.h"

#include <array>
#include <vector>

// Chooses, for one character cell, the symbol of a set and the foreground and background colours
// that draw the cell's samples with the least error: the foreground where the symbol covers the
// cell, the background elsewhere, mixed by the coverage in between.
//
// In full colour the colours are the least-squares fit of each symbol; the symbols are ranked
// first along the main axis of the cell's colours (one dot product each) and the best few then
// compared in all three channels. With a palette the pair is chosen among the palette's own
// colours in OKLab, where distances follow how different colours look (lightness weighted up: it
// carries the shapes), from the entries nearest each symbol's fitted colours. Without colours the ink is
// fixed (dark on light paper, or light on dark when inverted) and only the shape is chosen, over every
// symbol.
class CellMatcher
{
public:
    // The colour of a match as the terminal is told it: 0xRRGGBB in full colour, a palette index
    // with a palette, or one of these.
    static constexpr int NoColour = -1;  // no colours at all (black and white)
    static constexpr int AnyColour = -2; // not seen: the symbol does not show this colour

    struct Match
    {
        int symbol = 0; // index into the set's symbols
        int foreground = NoColour;
        int background = NoColour;
    };

    // set must outlive the matcher. The 256-colour palette is its cube and grey ramp (16 to 255),
    // the 16 colours xterm's (AnsiPalette).
    CellMatcher(const SymbolSet &set, AnsiStyle::Colors colors, bool invert = false);

    // samples: SymbolSet::Samples pixels of R, G, B bytes, row by row.
    Match Find(const uchar *samples) const;

    // How many of the best-ranked symbols are compared in full.
    static constexpr int Candidates = 4;

private:
    using Lab = std::array<float, 3>;
    struct Pixels;

    Match FindFull(const Pixels &pixels) const;
    Match FindPalette(const uchar *samples, const Pixels &pixels) const;
    Match FindMono(const uchar *samples) const;
    // The best-ranked shaped symbols along the main axis of the cell's colours, best first; fewer
    // (or none) when the cell is flat.
    int Rank(const Pixels &pixels, std::array<int, Candidates> &best) const;
    // Indexes into m_palette of the count entries nearest to colour.
    void Nearest(const Lab &colour, int count, int *out) const;

    const SymbolSet &m_set;
    AnsiStyle::Colors m_colors;
    bool m_invert;
    float m_lightness;              // weight of OKLab's lightness in palette distances
    std::vector<Lab> m_palette;     // OKLab of the palette's entries
    std::vector<int> m_paletteKeys; // their indexes
};
