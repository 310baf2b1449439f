#pragma once

#include <QRect>
#include <QVariantList>
#include <QVector>
#include <map>
#include <set>

// Which row segments of coloured characters the page holds, which a view lacks, and which leave or
// are reused when the view moves. Segments start on multiples of SegmentColumns, so that any
// segment that leaves the view can be reused for one that comes into it; and the engine lays a
// line out in time that grows faster than its elements, so short segments lay out faster than
// whole rows.
class SegmentCache
{
public:
    static constexpr int SegmentColumns = 16;

    // One segment to put in the page: row, first column and count, its key, and the key of the
    // segment in the page that is moved and recoloured to become it (-1: laid out anew).
    struct Placement
    {
        int row;
        int first;
        int count;
        qint64 key;
        qint64 from;
    };
    struct Plan
    {
        QVector<Placement> placements; // in the order of the rows and columns
        QVector<qint64> gone;          // segments that leave the page
        QRect placed;                  // the bounding rectangle of the placements
    };

    // Forgets every segment; rows have that many columns.
    void Reset(int columns);

    // Which segments to put in so that the visible rows and columns (widened to whole segments) are
    // all in the page, and which of those in the page leave: segments more than half a view away
    // go, as every segment in the page adds to the cost of placing the next ones. Segments that
    // leave are reused for segments of the same length that come (when reuse is set): moving a
    // segment and giving its characters new colours costs the engine a fraction of laying a new
    // one out. When those run out, segments kept around the view are taken too, farthest first.
    // New segments count as cold unless warm. The cache holds the plan's outcome at once.
    Plan Place(const QRect &visible, const QRect &bounds, bool reuse, bool warm);
    // Segments the page could not reuse are not there (keys as the page answers them).
    void Drop(const QVariantList &keys);

    // The columns of rows [top, bottom] within [left, right] that no segment holds yet.
    QVector<QRect> Missing(const QRect &area) const;
    // The area widened to whole segments (not past the last column).
    QRect SegmentColumnsAround(const QRect &area) const;
    // The bounding rectangle of the segments held.
    QRect Bounds() const;
    bool IsEmpty() const { return m_segments.empty(); }

    // Segments laid out anew and not yet given their colours as their own style.
    bool HasCold() const { return !m_cold.empty(); }
    // Up to count cold ones, which then count as warm.
    QVector<qint64> TakeCold(int count);

    qint64 Key(int row, int first) const { return qint64(row) * m_columns + first; }
    // The row and columns of the segment with that key and end.
    QRect Rect(qint64 key, int end) const
    {
        const int first = int(key % m_columns);
        return QRect(first, int(key / m_columns), end - first, 1);
    }

private:
    int m_columns = 1;
    std::map<qint64, int> m_segments; // Key of the first column -> the column after the last
    std::set<qint64> m_cold;
};
