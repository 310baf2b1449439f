/*
 * Fills each line of an HtmlTextFormatter layout with one ASCII symbol and one colour per element.
 * FormatRows cuts the sample rows into cells, asks the mono CellMatcher for each cell's best
 * symbol and takes the cell's rounded mean colour. FormatRow treats each pixel as a flat cell
 * instead. Both store into m_symbols and m_means, and WriteSlot then writes them into the row's
 * text.
 */
#include "HtmlShapeFormatter.h"

#include <array>
#include <cstring>

namespace {

constexpr int Columns = SymbolSet::Columns;
constexpr int Samples = SymbolSet::Samples;

// Any character of the set stands in for the layout: all are one byte.
const QByteArray Placeholder = QByteArrayLiteral("#");

} // namespace

HtmlShapeFormatter::HtmlShapeFormatter(int fontSize, const QByteArray &lineEnd, int width, int height,
                                       bool onePerPixel, qsizetype blockBytes)
    : HtmlTextFormatter(Placeholder, fontSize, lineEnd, width, height, blockBytes),
      m_set(SymbolSet::Kind::HtmlAscii), m_matcher(m_set, AnsiStyle::Colors::None),
      m_means(size_t(width) * 3), m_symbols(size_t(width)), m_onePerPixel(onePerPixel)
{
}

void HtmlShapeFormatter::FormatRows(int slot, const uchar *const *rows)
{
    if (m_onePerPixel) {
        FormatRow(slot, rows[0]);
        return;
    }
    constexpr qsizetype rowBytes = Columns * 3;
    std::array<uchar, Samples * 3> cell{};
    const int width = Width();
    for (int x = 0; x < width; ++x) {
        // Row y of element x's cell is the Columns pixels starting at pixel x × Columns of input
        // row y, laid out row by row as Find expects.
        for (int y = 0; y < SymbolSet::Rows; ++y)
            std::memcpy(cell.data() + y * rowBytes, rows[y] + x * rowBytes, size_t(rowBytes));
        m_symbols[size_t(x)] = m_matcher.Find(cell.data()).symbol;
        for (int c = 0; c < 3; ++c) {
            int sum = 0;
            for (int i = 0; i < Samples; ++i)
                sum += cell[size_t(3 * i + c)];
            // Rounded mean: for example, a channel sum of 100 over 32 samples would give (100 +
            // 16) / 32 = 3.
            m_means[size_t(3 * x + c)] = uchar((sum + Samples / 2) / Samples);
        }
    }
    WriteSlot(slot);
}

void HtmlShapeFormatter::FormatRow(int slot, const uchar *rgb)
{
    const int width = Width();
    std::memcpy(m_means.data(), rgb, size_t(width) * 3);
    for (int x = 0; x < width; ++x)
        m_symbols[size_t(x)] = FlatSymbol(rgb + 3 * x);
    WriteSlot(slot);
}

int HtmlShapeFormatter::FlatSymbol(const uchar *rgb)
{
    // The mono matcher scores a cell only through each sample's 30 R + 59 G + 11 B, so one entry
    // serves every colour with that sum. The index runs from 0 to 25500, hence 25501 entries,
    // filled on first use.
    if (m_flat.empty())
        m_flat.assign(100 * 255 + 1, qint16(-1));
    qint16 &symbol = m_flat[size_t(30 * rgb[0] + 59 * rgb[1] + 11 * rgb[2])];
    if (symbol < 0) {
        std::array<uchar, Samples * 3> cell{};
        for (int i = 0; i < Samples; ++i)
            std::memcpy(cell.data() + 3 * i, rgb, 3);
        symbol = qint16(m_matcher.Find(cell.data()).symbol);
    }
    return symbol;
}

void HtmlShapeFormatter::WriteSlot(int slot)
{
    WriteColours(slot, m_means.data());
    // The character follows the six colour digits and "> of its element.
    char *out = Digits(slot) + 8;
    const auto &symbols = m_set.Symbols();
    const int width = Width();
    // Only the first byte of each symbol's UTF-8 is written, one per element, Step() bytes apart.
    for (int x = 0; x < width; ++x, out += Step())
        *out = symbols[size_t(m_symbols[size_t(x)])].utf8[0];
}
