#include "PaintedCells.h"

#include "PageScripts.h"

#include <QBuffer>
#include <QImage>

ContentStrategy::Placing PaintedCells::Place(const QRect &visible, const QRect &window, bool)
{
    if (!window.isEmpty() && window.contains(visible))
        return {};
    // Painted cells are cheap: half a view more on every side.
    const QRect placed = m_geometry.WindowAround(visible, MaxCells, 2, false);
    const QByteArray rgb = m_content.rgb(placed.top(), placed.height(), placed.left(), placed.width());
    const QImage image(reinterpret_cast<const uchar *>(rgb.constData()), placed.width(), placed.height(),
                       qsizetype(placed.width()) * 3, QImage::Format_RGB888);
    QBuffer bmp;
    bmp.open(QIODevice::WriteOnly);
    image.save(&bmp, "BMP");
    // Where the first cell's box starts.
    const QRectF box(m_geometry.ColumnX()[placed.left()], m_geometry.RowY()[placed.top()],
                     m_geometry.PitchX() * placed.width(), m_geometry.PitchY() * placed.height());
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
