/*
 * Builds the xterm 256-colour table at compile time. The nearest palette entry is found by a
 * linear scan with the weighted distance, and Nearest256 keeps its recent answers in a small hash
 * table.
 */
#include "AnsiPalette.h"

namespace {

constexpr int CubeLevels[6] = {0, 95, 135, 175, 215, 255};

constexpr quint32 XtermBasic[16] = {0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD,
                                    0x00CDCD, 0xE5E5E5, 0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00,
                                    0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

constexpr quint32 Rgb(int r, int g, int b)
{
    return quint32(r) << 16 | quint32(g) << 8 | quint32(b);
}

// Index 196 is cube entry 180: 180 / 36 = 5, 180 / 6 % 6 = 0 and 180 % 6 = 0, giving 0xFF0000.
// Index 232 gives grey 8, and 255 gives grey 238.
constexpr std::array<quint32, 256> Palette256 = [] {
    std::array<quint32, 256> table{};
    for (int index = 0; index < 256; ++index) {
        if (index < 16) {
            table[index] = XtermBasic[index];
        } else if (index >= 232) {
            const int grey = 8 + 10 * (index - 232);
            table[index] = Rgb(grey, grey, grey);
        } else {
            const int cube = index - 16;
            table[index] = Rgb(CubeLevels[cube / 36], CubeLevels[cube / 6 % 6], CubeLevels[cube % 6]);
        }
    }
    return table;
}();

} // namespace

quint32 AnsiPalette::Basic(int index)
{
    // Masking with 15 keeps any index inside the table.
    return XtermBasic[index & 15];
}

quint32 AnsiPalette::Colour256(int index)
{
    return Palette256[size_t(index & 255)];
}

qint64 AnsiPalette::Distance(quint32 a, quint32 b)
{
    const int ra = int(a >> 16), ga = int(a >> 8 & 0xFF), ba = int(a & 0xFF);
    const int rb = int(b >> 16), gb = int(b >> 8 & 0xFF), bb = int(b & 0xFF);
    // (2 + rmean / 256) dR² + 4 dG² + (2 + (255 - rmean) / 256) dB², times 512.
    const qint64 redSum = ra + rb;
    const qint64 dr = ra - rb, dg = ga - gb, db = ba - bb;
    // Two colours that differ only by 1 in green are 2048 apart; by 1 in red, they are 1024 plus
    // the sum of their reds apart.
    return (1024 + redSum) * dr * dr + 2048 * dg * dg + (1534 - redSum) * db * db;
}

int AnsiPalette::Nearest256(quint32 rgb)
{
    // The top 12 bits of the wrapped product pick one of the 4096 entries; a colour landing on the
    // same slot replaces the older answer.
    Entry &cached = m_cache[(rgb * 2654435761u) >> 20];
    if (cached.rgb == rgb)
        return cached.index;
    // The scan starts at 16, so the basic colours are never returned; the strict < keeps the first
    // entry on a tie.
    int best = 16;
    qint64 bestDistance = Distance(rgb, Palette256[16]);
    for (int index = 17; index < 256; ++index) {
        const qint64 distance = Distance(rgb, Palette256[size_t(index)]);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = index;
        }
    }
    cached = {rgb, best};
    return best;
}

int AnsiPalette::Nearest16(quint32 rgb)
{
    int best = 0;
    qint64 bestDistance = Distance(rgb, XtermBasic[0]);
    for (int index = 1; index < 16; ++index) {
        const qint64 distance = Distance(rgb, XtermBasic[index]);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = index;
        }
    }
    return best;
}
