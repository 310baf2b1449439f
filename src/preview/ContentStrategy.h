#pragma once

#include "PageGeometry.h"
#include "PreviewContent.h"

#include <QRect>
#include <QString>
#include <QVariant>
#include <memory>

// How one kind of content is put into the virtualised page's window, each its cheapest exact way:
// MarkupWindow (text, and table cells of uneven sizes), PaintedCells (table cells of one size),
// ColouredSegments (coloured characters). A strategy makes the scripts; the page runs them one at
// a time and hands back their answers.
class ContentStrategy
{
public:
    struct Placing
    {
        QString script; // empty: the page holds all the view needs
        QRect placed;   // rows and columns the script puts in
    };

    // Coloured characters zoomed out to less than this many device pixels across are painted as
    // cells of their colours: they can hardly be told apart any more, and a view holds hundreds of
    // thousands.
    static constexpr double SmallestCharacter = 3.0;
    // Nor does a view zoomed out lay out more coloured characters than this (about three views of
    // the default window at 100 %), whatever their size.
    static constexpr qint64 MostCharacters = 20000;

    // The strategy for an OutputMode, laid out as measured, for a view of that size (CSS pixels) at
    // that zoom, with pixelRatio device pixels a CSS pixel. Both must outlive it.
    static std::unique_ptr<ContentStrategy> Create(int mode, const PageGeometry &geometry,
                                                   const PreviewContent &content, const QSizeF &view,
                                                   double zoom, double pixelRatio);

    virtual ~ContentStrategy() = default;

    // What puts the rows and columns the view needs into the page; window: what the page holds now;
    // shown: whether the page has been shown before.
    virtual Placing Place(const QRect &visible, const QRect &window, bool shown) = 0;
    // The rows and columns the page holds (their bounding rectangle) once the script of a placing
    // has answered.
    virtual QRect Placed(const QVariant &answer, const QRect &placed) = 0;
    // Whether the page lacks some of the visible rows and columns, besides what is on its way.
    virtual bool Lacks(const QRect &visible) const;
    // Whether to look again after every placing, even when the view did not move.
    virtual bool FollowsUp() const;
    // In how many milliseconds to Warm(), or -1 when there is nothing to warm.
    virtual int WarmDelay() const;
    // A script that prepares what is in the page for a quicker next placing; empty when none is
    // needed.
    virtual QString Warm();
    virtual bool PaintsCells() const;

protected:
    ContentStrategy(const PageGeometry &geometry, const PreviewContent &content)
        : m_geometry(geometry), m_content(content)
    {
    }

    const PageGeometry &m_geometry;
    const PreviewContent &m_content;
};
