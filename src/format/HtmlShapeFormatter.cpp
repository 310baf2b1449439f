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
                                       qsizetype blockBytes)
    : HtmlTextFormatter(Placeholder, fontSize, lineEnd, width, height, blockBytes),
      m_set(SymbolSet::Kind::HtmlAscii), m_matcher(m_set, AnsiStyle::Colors::None),
      m_means(size_t(width) * 3), m_symbols(size_t(width))
{
}

void HtmlShapeFormatter::FormatRows(int slot, const uchar *const *rows)
{
    constexpr qsizetype rowBytes = Columns * 3;
    std::array<uchar, Samples * 3> cell{};
    const int width = Width();
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < SymbolSet::Rows; ++y)
            std::memcpy(cell.data() + y * rowBytes, rows[y] + x * rowBytes, size_t(rowBytes));
        m_symbols[size_t(x)] = m_matcher.Find(cell.data()).symbol;
        for (int c = 0; c < 3; ++c) {
            int sum = 0;
            for (int i = 0; i < Samples; ++i)
                sum += cell[size_t(3 * i + c)];
            m_means[size_t(3 * x + c)] = uchar((sum + Samples / 2) / Samples);
        }
    }
    WriteSlot(slot);
}

void HtmlShapeFormatter::FormatRow(int slot, const uchar *rgb)
{
    std::array<uchar, Samples * 3> cell{};
    const int width = Width();
    for (int x = 0; x < width; ++x, rgb += 3) {
        for (int i = 0; i < Samples; ++i)
            std::memcpy(cell.data() + 3 * i, rgb, 3);
        m_symbols[size_t(x)] = m_matcher.Find(cell.data()).symbol;
        std::memcpy(m_means.data() + 3 * x, rgb, 3);
    }
    WriteSlot(slot);
}

void HtmlShapeFormatter::WriteSlot(int slot)
{
    WriteColours(slot, m_means.data());
    // The character follows the six colour digits and "> of its element.
    char *out = Digits(slot) + 8;
    const auto &symbols = m_set.Symbols();
    const int width = Width();
    for (int x = 0; x < width; ++x, out += Step())
        *out = symbols[size_t(m_symbols[size_t(x)])].utf8[0];
}
