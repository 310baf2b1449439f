/*
 * Tracks which column ranges of each row the page holds, keyed by row times the column count plus
 * the first column and mapped to the column after the last. Place asks Missing for the gaps in the
 * view widened by SegmentColumnsAround, splits them on segment boundaries, and pairs each new
 * piece with a segment of the same length that leaves or lies off the view. Drop and TakeCold then
 * adjust the held and cold sets as the page answers.
 */
#include "SegmentCache.h"

#include <algorithm>
#include <functional>
#include <tuple>
#include <vector>

void SegmentCache::Reset(int columns)
{
    // At least one column, so Key and Rect never divide by zero.
    m_columns = std::max(columns, 1);
    m_segments.clear();
    m_cold.clear();
}

SegmentCache::Plan SegmentCache::Place(const QRect &visible, const QRect &bounds, bool reuse, bool warm)
{
    Plan plan;
    const QVector<QRect> wanted = Missing(SegmentColumnsAround(visible));
    // Nothing is missing, so nothing leaves either: a view that stays put keeps every segment.
    if (wanted.isEmpty())
        return plan;

    // keep is the view grown by half its width and height on each side and clipped to bounds; need
    // is the view itself; both are widened to whole segments.
    const QRect keep = SegmentColumnsAround(visible.adjusted(-visible.width() / 2, -visible.height() / 2,
                                                             visible.width() / 2, visible.height() / 2) &
                                            bounds);
    const QRect need = SegmentColumnsAround(visible);
    std::multimap<int, qint64> leaving;              // length -> Key
    std::vector<std::tuple<int, int, qint64>> spare; // distance from the view, length, Key
    for (auto it = m_segments.begin(); it != m_segments.end();) {
        const QRect segment = Rect(it->first, it->second);
        const int row = segment.top();
        const int first = segment.left();
        if (!keep.intersects(segment)) {
            leaving.emplace(segment.width(), it->first);
            m_cold.erase(it->first);
            it = m_segments.erase(it);
            continue;
        }
        if (!need.intersects(segment)) {
            // Rows plus columns that lie between the segment and the view: one row below and two
            // columns to the right counts 3.
            const int distance = std::max({0, visible.top() - row, row - visible.bottom()}) +
                                 std::max({0, visible.left() - segment.right(), first - visible.right()});
            spare.emplace_back(distance, segment.width(), it->first);
        }
        ++it;
    }
    // Descending by distance, so farther segments enter kept before nearer ones of the same
    // length.
    std::sort(spare.begin(), spare.end(), std::greater<>());
    std::multimap<int, qint64> kept; // length -> Key, farthest first
    for (const auto &[distance, length, key] : spare)
        kept.emplace(length, key);
    const auto reusable = [&](int length) -> qint64 {
        if (!reuse)
            return -1;
        // Segments that leave are reused before those kept near the view. A reused key is removed
        // from the held and cold sets, since the placement now stands in its place.
        for (std::multimap<int, qint64> *pool : {&leaving, &kept}) {
            const auto it = pool->find(length);
            if (it != pool->end()) {
                const qint64 key = it->second;
                pool->erase(it);
                m_segments.erase(key);
                m_cold.erase(key);
                return key;
            }
        }
        return -1;
    };
    for (const QRect &gap : wanted) {
        for (int first = gap.left(); first <= gap.right();) {
            // Pieces end at the next multiple of SegmentColumns: a gap of columns 10 to 40 gives
            // 10–15, 16–31 and 32–40, with counts 6, 16 and 9.
            const int end = std::min(gap.right() + 1, (first / SegmentColumns + 1) * SegmentColumns);
            const int count = end - first;
            const qint64 key = Key(gap.top(), first);
            const qint64 from = reusable(count);
            if (from < 0 && !warm)
                m_cold.insert(key);
            plan.placements.append({gap.top(), first, count, key, from});
            m_segments[key] = end;
            first = end;
        }
        plan.placed |= gap;
    }
    // Only leaving segments that were not taken for reuse are reported gone.
    for (const auto &[length, key] : leaving)
        plan.gone.append(key);
    return plan;
}

void SegmentCache::Drop(const QVariantList &keys)
{
    for (const QVariant &key : keys)
        m_segments.erase(key.toLongLong());
}

QVector<QRect> SegmentCache::Missing(const QRect &area) const
{
    QVector<QRect> gaps;
    for (int row = area.top(); row <= area.bottom(); ++row) {
        int from = area.left();
        // Segments of this row that start before the area may reach into it.
        auto it = m_segments.upper_bound(Key(row, from));
        // Step back to this row's segment that starts at or before from, the only one that may
        // reach into the area; the key check keeps it from stepping into the previous row.
        if (it != m_segments.begin() && std::prev(it)->first >= Key(row, 0))
            --it;
        for (; it != m_segments.end() && it->first < Key(row + 1, 0) && from <= area.right(); ++it) {
            const int first = int(it->first - Key(row, 0));
            const int end = it->second;
            if (end <= from)
                continue;
            // Example: area 0–31 with segments 0–15 and 20–31 gives one gap, columns 16–19.
            if (first > from)
                gaps.append(QRect(from, row, std::min(first, area.right() + 1) - from, 1));
            from = std::max(from, end);
        }
        if (from <= area.right())
            gaps.append(QRect(from, row, area.right() + 1 - from, 1));
    }
    return gaps;
}

QRect SegmentCache::SegmentColumnsAround(const QRect &area) const
{
    // Example with 40 columns: columns 20–35 become 16–39, with the right end capped from 47 at
    // the last column.
    const int left = area.left() / SegmentColumns * SegmentColumns;
    const int right = std::min(m_columns - 1, (area.right() / SegmentColumns + 1) * SegmentColumns - 1);
    return QRect(QPoint(left, area.top()), QPoint(right, area.bottom()));
}

QRect SegmentCache::Bounds() const
{
    QRect bounds;
    for (const auto &[key, end] : m_segments)
        bounds |= Rect(key, end);
    return bounds;
}

QVector<qint64> SegmentCache::TakeCold(int count)
{
    QVector<qint64> keys;
    // Lowest keys come first: earlier rows, then leftmost columns.
    for (auto it = m_cold.begin(); it != m_cold.end() && keys.size() < count;) {
        keys.append(*it);
        it = m_cold.erase(it);
    }
    return keys;
}
