#pragma once

#include "ContentStrategy.h"

// Table cells of one size: one picture of the cells' colours, one pixel a cell, scaled to the
// cells. It costs a few bytes a cell instead of a layout box.
class PaintedCells : public ContentStrategy
{
public:
    // Most cells a window may hold.
    static constexpr qint64 MaxCells = 4000000;

    PaintedCells(const PageGeometry &geometry, const PreviewContent &content)
        : ContentStrategy(geometry, content)
    {
    }

    Placing Place(const QRect &visible, const QRect &window, bool shown) override;
    QRect Placed(const QVariant &answer, const QRect &placed) override;
    bool PaintsCells() const override;
};
