#include "RowFormatter.h"

#include "OutputMode.h"

#include <QtEndian>
#include <array>
#include <cstring>

namespace {

// Two upper-case hexadecimal digits for every byte value, as they stand in memory.
constexpr std::array<quint16, 256> HexDigits = [] {
    std::array<quint16, 256> table{};
    constexpr char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<quint16>(digits[i >> 4] | digits[i & 15] << 8);
    return table;
}();

// Both HTML elements go on with "> after their six colour digits.
constexpr quint64 AfterDigits = quint64('"' | '>' << 8) << 48;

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

RowFormatter::RowFormatter(int mode, const QByteArray &fill, int fontSize, const QByteArray &lineEnd,
                           int width, int height, qsizetype blockBytes)
    : m_mode(mode), m_width(width), m_ramp(RampBySum.data())
{
    QByteArray prefix;
    QByteArray element;
    QByteArray suffix;
    qsizetype digitOffset = 0;

    switch (mode) {
    case HtmlText:
        m_header = "<font style=\"line-height:" + QByteArray::number(fill.size() >= 2 ? 100 : 50) +
                   "%;font-size:" + QByteArray::number(fontSize) + "px;\">" + lineEnd;
        element = "<Font Color = \"#000000\">" + fill + "</Font>";
        digitOffset = 16;
        suffix = lineEnd + "<br>" + lineEnd;
        m_footer = "</font>" + lineEnd;
        break;
    case HtmlTable:
        m_header = "<table cellspacing=0 border=0>" + lineEnd;
        prefix = "<tr style=\"height:2px;\">" + lineEnd;
        element = "<td bgcolor=\"#000000\"></td>";
        digitOffset = 14;
        suffix = lineEnd + "</tr>" + lineEnd;
        m_footer = "</table>" + lineEnd;
        break;
    default:
        element = " ";
        suffix = lineEnd;
        break;
    }

    m_step = element.size();
    m_firstDigit = prefix.size() + digitOffset;
    QByteArray row;
    row.reserve(prefix.size() + m_step * width + suffix.size());
    row.append(prefix);
    for (int x = 0; x < width; ++x)
        row.append(element);
    row.append(suffix);
    m_rowSize = row.size();

    m_blockRows = static_cast<int>(qBound(qsizetype(1), blockBytes / m_rowSize, qsizetype(qMax(height, 1))));
    m_block = row.repeated(m_blockRows);
}

void RowFormatter::SetInvertedRamp(bool on)
{
    m_ramp = on ? InvertedRampBySum.data() : RampBySum.data();
}

void RowFormatter::FormatLine(const uchar *const *rows, int)
{
    FormatRow(m_filled++, rows[0]);
}

void RowFormatter::FormatRow(int slot, const uchar *rgb)
{
    char *out = m_block.data() + m_rowSize * slot + m_firstDigit;
    const qsizetype step = m_step;
    if (m_mode == Txt) {
        for (int x = 0; x < m_width; ++x, rgb += 3)
            out[x] = m_ramp[30 * rgb[0] + 59 * rgb[1] + 11 * rgb[2]];
    } else {
        // The six digits and the two bytes after them, which stay as they are, in one store.
        for (int x = 0; x < m_width; ++x, rgb += 3, out += step) {
            const quint64 digits = HexDigits[rgb[0]] | quint64(HexDigits[rgb[1]]) << 16 |
                                   quint64(HexDigits[rgb[2]]) << 32 | AfterDigits;
            qToLittleEndian(digits, out);
        }
    }
}
