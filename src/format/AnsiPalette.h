#pragma once

#include <QtGlobal>
#include <array>

// The fixed palettes of terminals without 24-bit colour, and the entry nearest to a colour.
// Nearness is the "red mean" weighted distance, a cheap approximation of how far apart two
// colours look: green counts most, and red and blue are weighted by how red the pair is.
class AnsiPalette
{
public:
    // The colour of a 256-colour index: 16 to 231 the 6 x 6 x 6 cube (levels 0, 95, 135, 175,
    // 215, 255), 232 to 255 the grey ramp 8, 18, ..., 238; 0 to 15 as Basic().
    static quint32 Colour256(int index);
    // The colour xterm shows by default for one of the 16 basic colours (0 to 7 normal, 8 to 15
    // bright), which terminals vary on.
    static quint32 Basic(int index);
    // The distance above between two 0xRRGGBB colours, scaled to whole numbers.
    static qint64 Distance(quint32 a, quint32 b);

    // The nearest entry of the cube and grey ramp (16 to 255); the first on a tie. The basic
    // sixteen are left out: terminals give them colours of their own.
    int Nearest256(quint32 rgb);
    // The nearest of the 16 basic colours; the first on a tie.
    static int Nearest16(quint32 rgb);

private:
    // Recent answers of Nearest256, which compares 240 colours: neighbouring pixels repeat.
    struct Entry
    {
        quint32 rgb = 0xFFFFFFFF; // never a colour
        int index = 0;
    };
    std::array<Entry, 4096> m_cache{};
};
