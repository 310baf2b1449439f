#include "ContentStrategy.h"

#include "ColouredSegments.h"
#include "MarkupWindow.h"
#include "OutputMode.h"
#include "PaintedCells.h"

std::unique_ptr<ContentStrategy> ContentStrategy::Create(int mode, const PageGeometry &geometry,
                                                         const PreviewContent &content, const QSizeF &view,
                                                         double zoom, double pixelRatio)
{
    // Cells a few device pixels across at most: a picture at the scale shown paints them as the
    // page would, even where their sizes are uneven.
    const bool small = zoom < 1 && geometry.PitchX() > 0 && geometry.PitchY() > 0 && pixelRatio > 0 &&
                       geometry.PitchX() * pixelRatio < SmallestCharacter;
    switch (mode) {
    case HtmlText: {
        // Zoomed out, the page would need millions of elements: the view is painted from the
        // characters' colours instead, one cell of the characters' pitch each,
        // or at the scale shown where their places are uneven.
        const double pitchX = geometry.PitchX();
        const double pitchY = geometry.PitchY();
        const bool tiny = zoom < 1 && pitchX > 0 && pitchX * zoom < SmallestCharacter;
        const bool many = zoom < 1 && pitchX > 0 && pitchY > 0 &&
                          (view.width() / pitchX) * (view.height() / pitchY) > MostCharacters;
        if (content.rgb && (tiny || many))
            return std::make_unique<PaintedCells>(geometry, content, pixelRatio);
        return std::make_unique<ColouredSegments>(geometry, content);
    }
    case HtmlTable:
        // Cells spaced evenly are boxes of one size that touch: as a picture scaled to that size
        // they paint the same pixels.
        if (content.rgb && (geometry.EvenlySpaced() || small))
            return std::make_unique<PaintedCells>(geometry, content, pixelRatio);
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
