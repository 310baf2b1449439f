/*
 * Maps each pixel to one ramp character by its weighted grey, through lookup tables built at
 * compile time. The layout has no header, prefix or footer, so each row is just width characters
 * and the line end.
 */
#include "TxtFormatter.h"

#include <array>

namespace {

// Ramp character for every weighted sum 30 R + 59 G + 11 B (0 to 25500).
constexpr int MaxWeightedSum = 100 * 255;
constexpr std::array<char, MaxWeightedSum + 1> RampBySum = [] {
    std::array<char, MaxWeightedSum + 1> table{};
    for (int sum = 0; sum <= MaxWeightedSum; ++sum)
        table[sum] = RowFormatter::ShadeRamp[sum / 100 / 16];
    return table;
}();
constexpr std::array<char, MaxWeightedSum + 1> InvertedRampBySum = [] {
    std::array<char, MaxWeightedSum + 1> table{};
    for (int sum = 0; sum <= MaxWeightedSum; ++sum)
        table[sum] = RowFormatter::ShadeRamp[15 - sum / 100 / 16];
    return table;
}();

} // namespace

TxtFormatter::TxtFormatter(const QByteArray &lineEnd, int width, int height, qsizetype blockBytes)
    : RowFormatter(LayoutFor(lineEnd), width, height, blockBytes), m_ramp(RampBySum.data())
{
}

RowFormatter::Layout TxtFormatter::LayoutFor(const QByteArray &lineEnd)
{
    Layout layout;
    layout.element = " ";
    layout.suffix = lineEnd;
    return layout;
}

void TxtFormatter::SetInvertedRamp(bool on)
{
    m_ramp = on ? InvertedRampBySum.data() : RampBySum.data();
}

void TxtFormatter::FormatRow(int slot, const uchar *rgb)
{
    char *out = Digits(slot);
    const int width = Width();
    // Each element is one byte at offset 0, so out[x] is pixel x's character.
    for (int x = 0; x < width; ++x, rgb += 3)
        out[x] = m_ramp[30 * rgb[0] + 59 * rgb[1] + 11 * rgb[2]];
}
