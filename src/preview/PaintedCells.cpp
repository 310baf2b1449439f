#include "PaintedCells.h"

#include "PageScripts.h"

#include <QBuffer>
#include <QImage>
#include <QVector>
#include <algorithm>
#include <cmath>

namespace {
// For every device pixel from first (count of them), the index of the element whose box holds its
// centre; starts are the elements' CSS starts, in [from, to].
QVector<int> Sampled(const QVector<double> &starts, int from, int to, int first, int count, double ratio)
{
    QVector<int> indices(count);
    const auto begin = starts.begin() + from;
    const auto end = starts.begin() + to + 1;
    for (int i = 0; i < count; ++i) {
        const double centre = (first + i + 0.5) / ratio;
        const auto after = std::upper_bound(begin, end, centre);
        indices[i] = int(std::max(begin, after - 1) - starts.begin()) - from;
    }
    return indices;
}

// The end of the last of the elements [from, to] in CSS pixels.
double EndOf(const QVector<double> &starts, int to, double pitch)
{
    return to + 1 < starts.size() ? starts[to + 1] : starts[to] + pitch;
}
} // namespace

ContentStrategy::Placing PaintedCells::Place(const QRect &visible, const QRect &window, bool)
{
    if (!window.isEmpty() && window.contains(visible))
        return {};
    const double cellX = m_geometry.PitchX() * m_pixelRatio;
    const double cellY = m_geometry.PitchY() * m_pixelRatio;
    const bool even = m_geometry.EvenlySpaced();
    const bool atScale = !even || cellX < 1 || cellY < 1;
    // Painted cells are cheap: half a view more on every side; a picture at the scale shown holds
    // as many cells as fit its pixels (cells smaller than a pixel: more than a picture of one pixel
    // a cell, so that a view zoomed far out is covered).
    qint64 limit = MaxCells;
    if (atScale)
        limit =
            std::max<qint64>(1, qint64(std::min(double(MaxCells) * 4, double(MaxPixels) / (cellX * cellY))));
    const QRect placed = m_geometry.WindowAround(visible, limit, 2, false);
    const QByteArray rgb = m_content.rgb(placed.top(), placed.height(), placed.left(), placed.width());
    const QImage cells(reinterpret_cast<const uchar *>(rgb.constData()), placed.width(), placed.height(),
                       qsizetype(placed.width()) * 3, QImage::Format_RGB888);
    // Where the first cell's box starts, and where the last one's ends.
    const QVector<double> &columnX = m_geometry.ColumnX();
    const QVector<double> &rowY = m_geometry.RowY();
    QRectF box(QPointF(columnX[placed.left()], rowY[placed.top()]),
               QPointF(EndOf(columnX, placed.right(), m_geometry.PitchX()),
                       EndOf(rowY, placed.bottom(), m_geometry.PitchY())));
    QImage image;
    if (!atScale) {
        image = cells;
    } else {
        // Whole device pixels, so that each of the picture's pixels is one on screen.
        const int x0 = int(std::floor(box.left() * m_pixelRatio));
        const int y0 = int(std::floor(box.top() * m_pixelRatio));
        const int width = std::max(1, int(std::ceil(box.right() * m_pixelRatio)) - x0);
        const int height = std::max(1, int(std::ceil(box.bottom() * m_pixelRatio)) - y0);
        if (even) {
            // Smaller than a device pixel: averaged as the cells' boxes blend on screen.
            image = cells.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        } else {
            const QVector<int> columns =
                Sampled(columnX, placed.left(), placed.right(), x0, width, m_pixelRatio);
            const QVector<int> rows = Sampled(rowY, placed.top(), placed.bottom(), y0, height, m_pixelRatio);
            image = QImage(width, height, QImage::Format_RGB888);
            for (int y = 0; y < height; ++y) {
                const uchar *from = cells.constScanLine(rows[y]);
                uchar *to = image.scanLine(y);
                for (int x = 0; x < width; ++x)
                    std::copy_n(from + qsizetype(columns[x]) * 3, 3, to + qsizetype(x) * 3);
            }
        }
        box = QRectF(x0 / m_pixelRatio, y0 / m_pixelRatio, width / m_pixelRatio, height / m_pixelRatio);
    }
    QBuffer bmp;
    bmp.open(QIODevice::WriteOnly);
    image.save(&bmp, "BMP");
    return {PageScripts::PaintedCells(box, bmp.data()), placed};
}

QRect PaintedCells::Placed(const QVariant &, const QRect &placed)
{
    return placed;
}

bool PaintedCells::PaintsCells() const
{
    return true;
}
