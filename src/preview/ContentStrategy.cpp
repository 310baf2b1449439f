#include "ContentStrategy.h"

#include "ColouredSegments.h"
#include "MarkupWindow.h"
#include "OutputMode.h"
#include "PaintedCells.h"

std::unique_ptr<ContentStrategy> ContentStrategy::Create(int mode, const PageGeometry &geometry,
                                                         const PreviewContent &content)
{
    switch (mode) {
    case HtmlText:
        return std::make_unique<ColouredSegments>(geometry, content);
    case HtmlTable:
        // Cells spaced evenly are boxes of one size that touch: as a picture scaled to that size
        // they paint the same pixels.
        if (content.rgb && geometry.EvenlySpaced())
            return std::make_unique<PaintedCells>(geometry, content);
        break;
    default:
        break;
    }
    return std::make_unique<MarkupWindow>(geometry, content);
}

bool ContentStrategy::Lacks(const QRect &) const
{
    return false;
}

bool ContentStrategy::FollowsUp() const
{
    return false;
}

int ContentStrategy::WarmDelay() const
{
    return -1;
}

QString ContentStrategy::Warm()
{
    return QString();
}

bool ContentStrategy::PaintsCells() const
{
    return false;
}
