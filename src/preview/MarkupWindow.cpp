#include "MarkupWindow.h"

#include "PageScripts.h"

ContentStrategy::Placing MarkupWindow::Place(const QRect &visible, const QRect &window, bool)
{
    if (!window.isEmpty() && window.contains(visible))
        return {};
    // A quarter of the view more on every side, so that scrolling on shows rows already there.
    const QRect placed = m_geometry.WindowAround(visible, MaxElements, 4, true);
    const QByteArray html = m_content.html(placed.top(), placed.height(), placed.left(), placed.width());
    return {PageScripts::TextWindow(m_geometry.InWindow(placed.top(), placed.left()), html), placed};
}

QRect MarkupWindow::Placed(const QVariant &, const QRect &placed)
{
    return placed;
}
