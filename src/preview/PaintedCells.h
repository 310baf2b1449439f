#pragma once

#include "ContentStrategy.h"

// Cells painted as one picture of their colours instead of a layout box each. Cells of one size
// and at least a device pixel each get one pixel a cell, scaled to the cells. Smaller cells, or
// cells of uneven sizes, get the picture at the scale shown: one pixel a device pixel, averaged
// from the cells it covers (or the cell under it), so its size follows the view, not the zoom.
class PaintedCells : public ContentStrategy
{
public:
    // Most cells a window of one pixel a cell may hold (four times as many at the scale shown).
    static constexpr qint64 MaxCells = 4000000;

    // Most pixels a picture at the scale shown may hold.
    static constexpr qint64 MaxPixels = 4000000;

    // pixelRatio: device pixels a CSS pixel in the page as measured.
    PaintedCells(const PageGeometry &geometry, const PreviewContent &content, double pixelRatio)
        : ContentStrategy(geometry, content), m_pixelRatio(pixelRatio > 0 ? pixelRatio : 1.0)
    {
    }

    Placing Place(const QRect &visible, const QRect &window, bool shown) override;
    QRect Placed(const QVariant &answer, const QRect &placed) override;
    bool PaintsCells() const override;

private:
    double m_pixelRatio;
};
