#include "AreaScaler.h"

#include <algorithm>

// In both directions the picture is measured in units that make source pixels and output
// elements whole: a source column is `width` units wide and an element `sourceWidth` units, and
// the same for rows. An element's weights then add up to sourceWidth * sourceHeight, and all
// sums stay exact in 64-bit integers (at most 255 * sourceWidth * sourceHeight).
//
// Reduced rows (a factor above 1) have pixels factor units of the picture wide and high, the last
// ones only what is left of the picture; the units stay the picture's.
AreaScaler::AreaScaler(int sourceWidth, int sourceHeight, std::function<const uchar *()> nextRow, int width,
                       int height, int sourceFactor)
    : m_pull(std::move(nextRow)), m_width(std::max(width, 1)), m_height(std::max(height, 1)),
      m_sourceWidth(sourceWidth), m_sourceHeight(sourceHeight), m_factor(std::max(sourceFactor, 1)),
      m_rows((m_sourceHeight + m_factor - 1) / m_factor)
{
    const qint64 out = m_width;
    const qint64 columns = (m_sourceWidth + m_factor - 1) / m_factor;
    m_firstSpan.reserve(size_t(m_width) + 1);
    for (qint64 i = 0; i < out; ++i) {
        m_firstSpan.push_back(qsizetype(m_spans.size()));
        const qint64 low = i * m_sourceWidth;
        const qint64 high = low + m_sourceWidth;
        for (qint64 x = low / (out * m_factor); x * m_factor * out < high && x < columns; ++x) {
            const qint64 right = std::min((x + 1) * m_factor, m_sourceWidth) * out;
            const qint64 weight = std::min(high, right) - std::max(low, x * m_factor * out);
            if (weight > 0)
                m_spans.push_back({int(x), weight});
        }
    }
    m_firstSpan.push_back(qsizetype(m_spans.size()));
    m_reduced.assign(size_t(m_width) * 3, 0);
    m_sums.assign(size_t(m_width) * 3, 0);
    m_row.assign(size_t(m_width) * 3, 0);
}

bool AreaScaler::ReduceNextSourceRow()
{
    const uchar *rgb = m_pull();
    if (!rgb)
        return false;
    ++m_nextSourceRow;
    qint64 *reduced = m_reduced.data();
    for (int i = 0; i < m_width; ++i, reduced += 3) {
        qint64 r = 0, g = 0, b = 0;
        for (qsizetype s = m_firstSpan[size_t(i)]; s < m_firstSpan[size_t(i) + 1]; ++s) {
            const uchar *pixel = rgb + qsizetype(m_spans[size_t(s)].x) * 3;
            const qint64 weight = m_spans[size_t(s)].weight;
            r += pixel[0] * weight;
            g += pixel[1] * weight;
            b += pixel[2] * weight;
        }
        reduced[0] = r;
        reduced[1] = g;
        reduced[2] = b;
    }
    return true;
}

const uchar *AreaScaler::NextRow()
{
    if (m_nextRow >= m_height || m_sourceWidth <= 0 || m_sourceHeight <= 0)
        return nullptr;
    const qint64 out = m_height;
    const qint64 low = m_nextRow * m_sourceHeight;
    const qint64 high = low + m_sourceHeight;
    std::fill(m_sums.begin(), m_sums.end(), 0);
    for (qint64 y = low / (out * m_factor); y * m_factor * out < high && y < m_rows; ++y) {
        const qint64 bottom = std::min((y + 1) * m_factor, m_sourceHeight) * out;
        const qint64 weight = std::min(high, bottom) - std::max(low, y * m_factor * out);
        if (weight <= 0)
            continue;
        // A source row across an element boundary serves both elements: it was read (and
        // reduced) for the row above and is still held.
        if (y >= m_nextSourceRow && !ReduceNextSourceRow())
            return nullptr;
        for (size_t k = 0; k < m_sums.size(); ++k)
            m_sums[k] += m_reduced[k] * weight;
    }
    const qint64 total = m_sourceWidth * m_sourceHeight;
    for (size_t k = 0; k < m_sums.size(); ++k)
        m_row[k] = uchar((2 * m_sums[k] + total) / (2 * total));
    ++m_nextRow;
    return m_row.data();
}
