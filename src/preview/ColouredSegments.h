#pragma once

#include "ContentStrategy.h"
#include "SegmentCache.h"

// Coloured characters, which cost the engine most per element: segments of rows that stay while
// they are near the view, so a scroll adds only what came into view, and that are moved and
// recoloured rather than laid out anew when they leave it. Nothing is added ahead of the view
// while it stays put: such work is still running when the next jump comes, and every segment in
// the page adds to what a jump costs.
class ColouredSegments : public ContentStrategy
{
public:
    // How long the view stays put before the characters laid out for it are made quick to
    // recolour, and how many segments are done at a time (so that a scroll waits for little).
    static constexpr int WarmDelayMs = 200;
    static constexpr int WarmSegments = 96;

    ColouredSegments(const PageGeometry &geometry, const PreviewContent &content);

    Placing Place(const QRect &visible, const QRect &window, bool shown) override;
    QRect Placed(const QVariant &answer, const QRect &placed) override;
    bool Lacks(const QRect &visible) const override;
    bool FollowsUp() const override;
    int WarmDelay() const override;
    QString Warm() override;

private:
    QByteArray SegmentHtml(int row, int first, int count, qint64 key) const;
    // A segment's box, a column wider than its characters (but not past the row's end, where it
    // would widen the page): a given width spares the engine working it out, and the characters,
    // never wrapped, paint alike past it.
    double SegmentWidth(int first, int count) const;

    SegmentCache m_cache;
    bool m_clear = true;    // the page still holds what an older layout put in
    bool m_warming = false; // segments are being warmed while the view stays put
};
