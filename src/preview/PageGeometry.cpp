#include "PageGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

PageGeometry::PageGeometry(int rows, int columns, bool shortenSample)
    : m_rows(std::max(rows, 1)), m_columns(std::max(columns, 1)), m_shortenSample(shortenSample)
{
}

std::pair<int, int> PageGeometry::SampleSize() const
{
    if (!m_shortenSample || m_measureStep == 1 || m_sampleWhole)
        return {m_rows, m_columns};
    // LayoutGrid elements span whole pixels, so the page reaches exactly as many pixels further as
    // the left-out ones span, however the engine rounds its size.
    const auto shortened = [](int count, int limit) {
        return count - std::max(0, count - limit) / LayoutGrid * LayoutGrid;
    };
    return {shortened(m_rows, m_sampleLimit.height()), shortened(m_columns, m_sampleLimit.width())};
}

bool PageGeometry::Apply(const Measurement &measured, bool exactColumns, const QSizeF &view)
{
    const auto [sampleRows, sampleColumns] = SampleSize();
    const bool shortened = sampleRows < m_rows || sampleColumns < m_columns;
    // Windows start on any row, and unless told otherwise on any column: those places must be
    // exact. Text starts windows only on columns that were measured; between them, the columns are
    // only looked up to find the view. A shortened sample must be evenly spaced, which carries on.
    QVector<double> columnX;
    QVector<double> rowY;
    if (!Fill(measured.columnIndices, measured.columnStarts, m_columns, exactColumns, columnX) ||
        !Fill(measured.rowIndices, measured.rowStarts, m_rows, true, rowY)) {
        if (shortened)
            m_sampleWhole = true; // measure the whole first row and column
        else
            m_measureStep = 1; // measure every element
        return false;
    }
    // The rows and columns left out of the sample: the page reaches that much further. Where they
    // were left out, the sample must have overflowed the view already, or the scroll bars differ:
    // if it did not, a sample that does is measured instead.
    QSizeF page = measured.page;
    QSizeF content = measured.content;
    bool overflowed = true;
    const auto extend = [&](const QVector<double> &starts, int left, double &pageExtent,
                            double &contentExtent, double viewExtent, int &limit) {
        if (left <= 0)
            return;
        const double pitch = starts[1] - starts[0];
        if (!(pageExtent > 0)) {
            overflowed = false;
            const double needed = pitch > 0 ? std::ceil(viewExtent / pitch) + LayoutGrid : 0;
            if (needed > limit && needed < double(std::numeric_limits<int>::max()))
                limit = int(needed);
            else
                m_sampleWhole = true;
        }
        pageExtent += pitch * left;
        contentExtent += pitch * left;
    };
    extend(columnX, m_columns - sampleColumns, page.rwidth(), content.rwidth(), view.width(),
           m_sampleLimit.rwidth());
    extend(rowY, m_rows - sampleRows, page.rheight(), content.rheight(), view.height(),
           m_sampleLimit.rheight());
    if (!overflowed)
        return false;
    m_columnX = std::move(columnX);
    m_rowY = std::move(rowY);
    m_origin = measured.origin;
    m_pageSize = page;
    m_contentSize = content;
    m_scrollBars = measured.scrollBars;
    return true;
}

bool PageGeometry::EvenlySpaced() const
{
    return m_columnX.size() > 1 && m_rowY.size() > 1 && EvenlySpaced(m_columnX) && EvenlySpaced(m_rowY);
}

QRect PageGeometry::WantedWindow(const QRectF &view) const
{
    const int c0 = std::max(0, IndexAt(m_columnX, view.left()) - 2);
    const int c1 = std::min(Columns() - 1, IndexAt(m_columnX, view.right()) + 2);
    const int r0 = std::max(0, IndexAt(m_rowY, view.top()) - 2);
    const int r1 = std::min(Rows() - 1, IndexAt(m_rowY, view.bottom()) + 2);
    return QRect(QPoint(c0, r0), QPoint(c1, r1));
}

QRect PageGeometry::WindowAround(const QRect &visible, qint64 limit, int marginDivisor,
                                 bool alignColumns) const
{
    QRect window = visible;
    const qint64 area = qint64(visible.width()) * visible.height();
    if (area > limit) {
        const double scale = std::sqrt(double(limit) / double(area));
        const int w = std::max(1, int(visible.width() * scale));
        const int h = std::max(1, int(limit / w));
        window = QRect(visible.center().x() - w / 2, visible.center().y() - h / 2, w, h);
    } else {
        int marginX = visible.width() / marginDivisor;
        int marginY = visible.height() / marginDivisor;
        while (qint64(visible.width() + 2 * marginX) * (visible.height() + 2 * marginY) > limit) {
            marginX /= 2;
            marginY /= 2;
        }
        window = visible.adjusted(-marginX, -marginY, marginX, marginY);
    }
    if (alignColumns)
        window.setLeft(AlignColumn(window.left()));
    return window & Bounds();
}

bool PageGeometry::Fill(const QVariantList &indices, const QVariantList &values, int count, bool exact,
                        QVector<double> &out)
{
    if (indices.size() != values.size() || values.isEmpty())
        return false;
    QVector<int> at(indices.size());
    QVector<double> measured(values.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        at[i] = indices[i].toInt();
        measured[i] = values[i].toDouble();
    }
    out.resize(count);
    if (measured.size() == count) {
        std::copy(measured.cbegin(), measured.cend(), out.begin());
        return true;
    }
    // Evenly sized elements start at exact multiples of their pitch: then every place follows from
    // the first two.
    const double pitch = at.size() > 1 ? measured[1] - measured[0] : 0;
    bool linear = true;
    for (qsizetype i = 0; i < at.size() && linear; ++i)
        linear = std::abs(measured[i] - (measured[0] + pitch * at[i])) < 1e-6;
    if (linear) {
        for (int i = 0; i < count; ++i)
            out[i] = measured[0] + pitch * i;
        return true;
    }
    if (exact)
        return false;
    // Between two measured places, evenly.
    for (qsizetype k = 0; k + 1 < at.size(); ++k) {
        const double step = (measured[k + 1] - measured[k]) / double(at[k + 1] - at[k]);
        for (int i = at[k]; i < at[k + 1]; ++i)
            out[i] = measured[k] + step * (i - at[k]);
    }
    out[at.last()] = measured.last();
    return true;
}

bool PageGeometry::EvenlySpaced(const QVector<double> &starts)
{
    const double pitch = starts[1] - starts[0];
    if (!(pitch > 0))
        return false;
    for (qsizetype i = 1; i < starts.size(); ++i) {
        if (std::abs(starts[i] - starts[0] - pitch * double(i)) > 1e-3)
            return false;
    }
    return true;
}

int PageGeometry::IndexAt(const QVector<double> &starts, double position)
{
    const auto it = std::upper_bound(starts.cbegin(), starts.cend(), position);
    return std::max(0, int(it - starts.cbegin()) - 1);
}
