#pragma once

#include "ContentStrategy.h"

// Text, or table cells of uneven sizes: one window of rows and columns in the content's own
// markup, replaced as the view moves.
class MarkupWindow : public ContentStrategy
{
public:
    // Most elements a window may hold: at low zoom the view then shows part of what it could.
    static constexpr qint64 MaxElements = 300000;

    MarkupWindow(const PageGeometry &geometry, const PreviewContent &content)
        : ContentStrategy(geometry, content)
    {
    }

    Placing Place(const QRect &visible, const QRect &window, bool shown) override;
    QRect Placed(const QVariant &answer, const QRect &placed) override;
};
