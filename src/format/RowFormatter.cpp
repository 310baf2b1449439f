/*
 * Builds the shared row block. The constructor lays out one row template from the prefix, width
 * elements and suffix, then repeats it into consecutive slots. FormatLine fills the slot counted
 * by m_filled, Full and Lines expose the filled rows, and Clear restarts at slot 0. The caller
 * must therefore take and clear the block once it is full. For picks the format by mode.
 */
#include "RowFormatter.h"

#include "HtmlTableFormatter.h"
#include "HtmlTextFormatter.h"
#include "OutputMode.h"
#include "TxtFormatter.h"

#include <QtEndian>
#include <array>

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

} // namespace

std::unique_ptr<RowFormatter> RowFormatter::For(int mode, const QByteArray &fill, int fontSize,
                                                const QByteArray &lineEnd, int width, int height,
                                                qsizetype blockBytes)
{
    switch (mode) {
    case HtmlText:
        return std::make_unique<HtmlTextFormatter>(fill, fontSize, lineEnd, width, height, blockBytes);
    case HtmlTable:
        return std::make_unique<HtmlTableFormatter>(lineEnd, width, height, blockBytes);
    default:
        return std::make_unique<TxtFormatter>(lineEnd, width, height, blockBytes);
    }
}

RowFormatter::RowFormatter(const Layout &layout, int width, int height, qsizetype blockBytes)
    : m_width(width), m_header(layout.header), m_footer(layout.footer)
{
    m_step = layout.element.size();
    m_firstDigit = layout.prefix.size() + layout.digitOffset;
    QByteArray row;
    row.reserve(layout.prefix.size() + m_step * width + layout.suffix.size());
    row.append(layout.prefix);
    for (int x = 0; x < width; ++x)
        row.append(layout.element);
    row.append(layout.suffix);
    m_rowSize = row.size();

    // For example, 100-byte rows fit 10485 to the 1 MiB default, but a 50-row picture gets 50; a
    // row longer than blockBytes still gets one.
    m_blockRows = static_cast<int>(qBound(qsizetype(1), blockBytes / m_rowSize, qsizetype(qMax(height, 1))));
    m_block = row.repeated(m_blockRows);
}

void RowFormatter::FormatLine(const uchar *const *rows, int)
{
    // count is unused here. The slot comes from m_filled, so Clear must follow once Full() is
    // true.
    FormatRows(m_filled++, rows);
}

void RowFormatter::WriteColours(int slot, const uchar *rgb)
{
    char *out = Digits(slot);
    const qsizetype step = m_step;
    // The six digits and the two bytes after them, which stay as they are, in one store.
    for (int x = 0; x < m_width; ++x, rgb += 3, out += step) {
        const quint64 digits = HexDigits[rgb[0]] | quint64(HexDigits[rgb[1]]) << 16 |
                               quint64(HexDigits[rgb[2]]) << 32 | AfterDigits;
        qToLittleEndian(digits, out);
    }
}
