/*
 * Picks a symbol and two colours for a character cell by least squares over its SymbolSet::Samples
 * samples. Find chooses a path by colour mode. Mono scores every symbol's coverage against the
 * cell's luma with fixed ink and paper. Full colour ranks shapes with Rank along the main axis of
 * the cell's RGB spread, then fits exact foreground and background colours per channel for the few
 * best. The palette modes use the same ranking, but compare pairs of nearby palette entries in
 * lightness-weighted OKLab, starting from the best flat colour. The palette and its OKLab values
 * are built once in the constructor and only read afterwards.
 */
#include "CellMatcher.h"

#include "AnsiPalette.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int N = SymbolSet::Samples;

// sRGB byte to linear light.
const std::array<float, 256> &Linear()
{
    // Built once on first call (a function-local static) with the standard sRGB decoding curve:
    // linear below 0.04045 and a 2.4 power above it. For example, byte 128 maps to about 0.216.
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double v = i / 255.0;
            t[size_t(i)] = float(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
        }
        return t;
    }();
    return table;
}

// OKLab, its lightness scaled by lightness: the shapes of a picture show in its lightness, and
// a coarse palette that cannot match both is better kept to it.
std::array<float, 3> Oklab(int r, int g, int b, float lightness)
{
    const auto &lin = Linear();
    const float lr = lin[size_t(r)], lg = lin[size_t(g)], lb = lin[size_t(b)];
    // Standard OKLab: linear RGB goes to LMS responses, through a cube root, and then to L, a and
    // b. Only L is multiplied by lightness, so with a factor of 2 a lightness gap counts four
    // times as much in squared distances as the same gap in a or b.
    const float l = std::cbrt(0.4122214708f * lr + 0.5363325363f * lg + 0.0514459929f * lb);
    const float m = std::cbrt(0.2119034982f * lr + 0.6806995451f * lg + 0.1073969566f * lb);
    const float s = std::cbrt(0.0883024619f * lr + 0.2817188376f * lg + 0.6299787005f * lb);
    return {lightness * (0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s),
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

float Dot(const std::array<float, 3> &a, const std::array<float, 3> &b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

int ToByte(float v)
{
    return std::clamp(int(std::lround(v)), 0, 255);
}

} // namespace

// A cell's samples less their mean, channel by channel.
struct CellMatcher::Pixels
{
    std::array<std::array<float, N>, 3> centred{};
    std::array<float, 3> mean{};
    float variance = 0; // sum of squares of centred

    explicit Pixels(const uchar *samples)
    {
        for (int c = 0; c < 3; ++c) {
            float sum = 0;
            for (int i = 0; i < N; ++i)
                sum += samples[3 * i + c];
            mean[size_t(c)] = sum / N;
            for (int i = 0; i < N; ++i) {
                const float v = samples[3 * i + c] - mean[size_t(c)];
                centred[size_t(c)][size_t(i)] = v;
                // variance adds up over all three channels, so it is zero only when every sample
                // has the same colour; Rank uses that to skip flat cells.
                variance += v * v;
            }
        }
    }
};

CellMatcher::CellMatcher(const SymbolSet &set, AnsiStyle::Colors colors, bool invert)
    : m_set(set), m_colors(colors), m_invert(invert),
      m_lightness(colors == AnsiStyle::Colors::Colors16 ? 2.0f : 1.5f) // measured (bench/quality)
{
    // 256-colour mode keeps only entries 16 to 255, and 16-colour mode keeps entries 0 to 15. Full
    // and None leave the palette empty, since only FindPalette reads it.
    const int first = colors == AnsiStyle::Colors::Colors256 ? 16 : 0;
    const int end = colors == AnsiStyle::Colors::Colors256  ? 256
                    : colors == AnsiStyle::Colors::Colors16 ? 16
                                                            : 0;
    for (int index = first; index < end; ++index) {
        const quint32 rgb = end == 256 ? AnsiPalette::Colour256(index) : AnsiPalette::Basic(index);
        m_palette.push_back(Oklab(int(rgb >> 16), int(rgb >> 8 & 0xFF), int(rgb & 0xFF), m_lightness));
        // m_paletteKeys[e] is the terminal index of m_palette[e], so a position found by Nearest
        // turns into the index a match reports; in 256 colours, position 0 is index 16.
        m_paletteKeys.push_back(index);
    }
}

CellMatcher::Match CellMatcher::Find(const uchar *samples) const
{
    // Mono needs no centred samples, so Pixels is built only for the colour modes; Colors16 and
    // Colors256 fall through to FindPalette.
    if (m_colors == AnsiStyle::Colors::None)
        return FindMono(samples);
    const Pixels pixels(samples);
    if (m_colors == AnsiStyle::Colors::Full)
        return FindFull(pixels);
    return FindPalette(samples, pixels);
}

int CellMatcher::Rank(const Pixels &pixels, std::array<int, Candidates> &best) const
{
    // A flat cell has no axis, so no symbol is ranked and the callers fall back to their flat
    // choice.
    if (pixels.variance <= 0)
        return 0;
    // The main axis of the colours: power iteration on their covariance.
    float cov[3][3];
    for (int a = 0; a < 3; ++a) {
        for (int b = a; b < 3; ++b) {
            float sum = 0;
            for (int i = 0; i < N; ++i)
                sum += pixels.centred[size_t(a)][size_t(i)] * pixels.centred[size_t(b)][size_t(i)];
            cov[a][b] = cov[b][a] = sum;
        }
    }
    // Six steps of power iteration from (1, 1, 1) on the unnormalised covariance, each step
    // renormalised to unit length. If a step gives a zero vector, the previous axis is kept.
    std::array<float, 3> axis{1, 1, 1};
    for (int step = 0; step < 6; ++step) {
        std::array<float, 3> next{};
        for (int a = 0; a < 3; ++a)
            next[size_t(a)] = cov[a][0] * axis[0] + cov[a][1] * axis[1] + cov[a][2] * axis[2];
        const float length = std::sqrt(Dot(next, next));
        if (length <= 0)
            break;
        for (float &v : next)
            v /= length;
        axis = next;
    }
    // along is each sample's centred colour projected onto the axis, which reduces the three
    // channels to one signal for ranking.
    std::array<float, N> along{};
    for (int i = 0; i < N; ++i)
        along[size_t(i)] = axis[0] * pixels.centred[0][size_t(i)] + axis[1] * pixels.centred[1][size_t(i)] +
                           axis[2] * pixels.centred[2][size_t(i)];

    // The fit of a shape along the axis removes (coverage . along)^2 / spread of the error.
    std::array<float, Candidates> scores{};
    int count = 0;
    const auto &symbols = m_set.Symbols();
    for (int s = 0; s < int(symbols.size()); ++s) {
        const SymbolSet::Symbol &symbol = symbols[size_t(s)];
        // A symbol whose spread is zero cannot be fitted, since its score would divide by zero, so
        // it is never ranked.
        if (symbol.spread <= 0)
            continue;
        float d = 0;
        for (int i = 0; i < N; ++i)
            d += symbol.coverage[size_t(i)] * along[size_t(i)];
        const float score = d * d / symbol.spread;
        // Insertion into a list kept in descending score order. Once the list is full, a score no
        // better than the last one is dropped. Equal scores never pass each other, so among ties
        // the lower symbol index ranks first.
        if (count == Candidates && score <= scores[Candidates - 1])
            continue;
        int at = count < Candidates ? count++ : Candidates - 1;
        while (at > 0 && scores[size_t(at - 1)] < score) {
            scores[size_t(at)] = scores[size_t(at - 1)];
            best[size_t(at)] = best[size_t(at - 1)];
            --at;
        }
        scores[size_t(at)] = score;
        best[size_t(at)] = s;
    }
    return count;
}

CellMatcher::Match CellMatcher::FindFull(const Pixels &pixels) const
{
    const auto &symbols = m_set.Symbols();
    const int space = std::max(m_set.SpaceIndex(), 0);
    std::array<int, Candidates> ranked{};
    const int count = Rank(pixels, ranked);

    int bestSymbol = -1;
    float bestGain = 0;
    std::array<float, 3> bestDot{};
    // Each candidate is rescored in all three channels: gain is the squared error that the
    // symbol's per-channel fit removes. Only a gain above zero is kept, so if nothing ranks or
    // every gain is zero, the cell stays flat.
    for (int k = 0; k < count; ++k) {
        const SymbolSet::Symbol &symbol = symbols[size_t(ranked[size_t(k)])];
        std::array<float, 3> dot{};
        for (int c = 0; c < 3; ++c) {
            float d = 0;
            for (int i = 0; i < N; ++i)
                d += symbol.coverage[size_t(i)] * pixels.centred[size_t(c)][size_t(i)];
            dot[size_t(c)] = d;
        }
        const float gain = Dot(dot, dot) / symbol.spread;
        if (gain > bestGain) {
            bestGain = gain;
            bestSymbol = ranked[size_t(k)];
            bestDot = dot;
        }
    }

    const auto key = [](const std::array<float, 3> &rgb) {
        return ToByte(rgb[0]) << 16 | ToByte(rgb[1]) << 8 | ToByte(rgb[2]);
    };
    // Flat result: the set's space, or index 0 when SpaceIndex is negative, with only the
    // background shown, in the cell's mean colour.
    if (bestSymbol < 0)
        return {space, AnyColour, key(pixels.mean)};
    // Least squares per channel: background + coverage * (foreground - background).
    const SymbolSet::Symbol &symbol = symbols[size_t(bestSymbol)];
    std::array<float, 3> background{}, foreground{};
    for (int c = 0; c < 3; ++c) {
        // difference is the least-squares slope f − b per channel. The mean must equal b + (sum /
        // N) · difference, which gives b. For example, mean 100, sum / N 0.25 and difference 80
        // give background 80 and foreground 160. Values outside 0 to 255 are clamped by ToByte
        // when packed.
        const float difference = bestDot[size_t(c)] / symbol.spread;
        background[size_t(c)] = pixels.mean[size_t(c)] - symbol.sum / N * difference;
        foreground[size_t(c)] = background[size_t(c)] + difference;
    }
    return {bestSymbol, key(foreground), key(background)};
}

void CellMatcher::Nearest(const Lab &colour, int count, int *out) const
{
    // Keeps the count smallest squared OKLab distances in ascending order by insertion, with lower
    // palette positions first among equal distances. count must be at most 16 (the size of
    // distances) and at most the palette's size; this holds for 8 of 16 entries and 5 of 240.
    std::array<float, 16> distances{};
    int found = 0;
    for (int e = 0; e < int(m_palette.size()); ++e) {
        const Lab &p = m_palette[size_t(e)];
        const float d = (p[0] - colour[0]) * (p[0] - colour[0]) + (p[1] - colour[1]) * (p[1] - colour[1]) +
                        (p[2] - colour[2]) * (p[2] - colour[2]);
        if (found == count && d >= distances[size_t(count - 1)])
            continue;
        int at = found < count ? found++ : count - 1;
        while (at > 0 && distances[size_t(at - 1)] > d) {
            distances[size_t(at)] = distances[size_t(at - 1)];
            out[at] = out[at - 1];
            --at;
        }
        distances[size_t(at)] = d;
        out[at] = e;
    }
}

CellMatcher::Match CellMatcher::FindPalette(const uchar *samples, const Pixels &pixels) const
{
    const auto &symbols = m_set.Symbols();
    // count × count pairs are scored per ranked symbol: 64 in 16 colours and 25 in 256.
    const int count = m_colors == AnsiStyle::Colors::Colors16 ? 8 : 5; // entries tried per colour
    // Samples are converted to weighted OKLab here, while Rank below still works on the RGB bytes
    // in pixels; only the final comparison is done in OKLab.
    std::array<std::array<float, N>, 3> lab{};
    Lab total{};
    for (int i = 0; i < N; ++i) {
        const Lab q = Oklab(samples[3 * i], samples[3 * i + 1], samples[3 * i + 2], m_lightness);
        for (int c = 0; c < 3; ++c) {
            lab[size_t(c)][size_t(i)] = q[size_t(c)];
            total[size_t(c)] += q[size_t(c)];
        }
    }
    const Lab mean{total[0] / N, total[1] / N, total[2] / N};

    // The error less the constant sum of squares: with background b, foreground f and the
    // coverage c, sum |q - b - c (f - b)|^2 = const - 2 (Q0.b + Q1.f) + A |b|^2 + 2 B b.f + C |f|^2.
    Match best{std::max(m_set.SpaceIndex(), 0), AnyColour, 0};
    float bestError = 0;
    int near[16];
    Nearest(mean, count, near);
    // The flat choice comes first: with coverage zero everywhere, the error reduces to N|b|² − 2
    // total·b, tried for the count entries nearest the mean. The first entry is always taken, so
    // bestError starts from a real value. The flat choice's foreground stays AnyColour.
    for (int k = 0; k < count; ++k) {
        const Lab &b = m_palette[size_t(near[k])];
        const float error = N * Dot(b, b) - 2 * Dot(total, b);
        if (k == 0 || error < bestError) {
            bestError = error;
            best.background = m_paletteKeys[size_t(near[k])];
        }
    }

    std::array<int, Candidates> ranked{};
    const int ranks = Rank(pixels, ranked);
    for (int r = 0; r < ranks; ++r) {
        const SymbolSet::Symbol &symbol = symbols[size_t(ranked[size_t(r)])];
        Lab q1{}, fitted{};
        for (int c = 0; c < 3; ++c) {
            float sum = 0, centred = 0;
            for (int i = 0; i < N; ++i) {
                sum += symbol.coverage[size_t(i)] * lab[size_t(c)][size_t(i)];
                centred += symbol.coverage[size_t(i)] * (lab[size_t(c)][size_t(i)] - mean[size_t(c)]);
            }
            q1[size_t(c)] = sum;
            fitted[size_t(c)] = centred / symbol.spread;
        }
        // q0 and q1 are the sample sums weighted by 1 − coverage and by coverage. If a symbol's
        // sum and squares are the sums of its coverage and of its squares, then a, b2 and c2 are
        // Σ(1−c)², 2Σc(1−c) and Σc², the coefficients of |b|², b·f and |f|².
        const Lab q0{total[0] - q1[0], total[1] - q1[1], total[2] - q1[2]};
        const float a = N - 2 * symbol.sum + symbol.squares;
        const float b2 = 2 * (symbol.sum - symbol.squares);
        const float c2 = symbol.squares;
        Lab background{}, foreground{};
        for (int c = 0; c < 3; ++c) {
            // The unrounded least-squares colours, found as in FindFull, only pick which palette
            // entries to try; those entries are then scored exactly with the expansion.
            background[size_t(c)] = mean[size_t(c)] - symbol.sum / N * fitted[size_t(c)];
            foreground[size_t(c)] = background[size_t(c)] + fitted[size_t(c)];
        }
        int fgNear[16], bgNear[16];
        Nearest(foreground, count, fgNear);
        Nearest(background, count, bgNear);
        for (int i = 0; i < count; ++i) {
            const Lab &f = m_palette[size_t(fgNear[i])];
            const float fTerms = c2 * Dot(f, f) - 2 * Dot(q1, f);
            for (int j = 0; j < count; ++j) {
                const Lab &g = m_palette[size_t(bgNear[j])];
                const float error = fTerms + a * Dot(g, g) - 2 * Dot(q0, g) + b2 * Dot(g, f);
                // A shaped pair must beat the flat choice and every earlier pair strictly, so ties
                // keep the earlier choice. Foreground and background may be the same entry.
                if (error < bestError) {
                    bestError = error;
                    best = {ranked[size_t(r)], m_paletteKeys[size_t(fgNear[i])],
                            m_paletteKeys[size_t(bgNear[j])]};
                }
            }
        }
    }
    return best;
}

CellMatcher::Match CellMatcher::FindMono(const uchar *samples) const
{
    // Luma 0.30 R + 0.59 G + 0.11 B, less paper, is modelled as k × coverage. Normally paper is
    // 255, ink 0 and k −255: a white sample gives 0 and a black one −255, which the model meets
    // with coverage 1.
    const float ink = m_invert ? 255 : 0;
    const float paper = 255 - ink;
    const float k = ink - paper;
    std::array<float, N> light{};
    for (int i = 0; i < N; ++i)
        light[size_t(i)] =
            float(30 * samples[3 * i] + 59 * samples[3 * i + 1] + 11 * samples[3 * i + 2]) / 100.0f - paper;
    // sum (y - paper - k c)^2 = const - 2 k (c . (y - paper)) + k^2 |c|^2.
    const auto &symbols = m_set.Symbols();
    int best = 0;
    float bestError = 0;
    // Every symbol is scored here, shapeless ones included. The first symbol seeds bestError, and
    // later ones must be strictly lower to replace it.
    for (int s = 0; s < int(symbols.size()); ++s) {
        const SymbolSet::Symbol &symbol = symbols[size_t(s)];
        float d = 0;
        for (int i = 0; i < N; ++i)
            d += symbol.coverage[size_t(i)] * light[size_t(i)];
        const float error = k * k * symbol.squares - 2 * k * d;
        if (s == 0 || error < bestError) {
            bestError = error;
            best = s;
        }
    }
    return {best, NoColour, NoColour};
}
