#include "ColouredSegments.h"

#include "PageScripts.h"

#include <cmath>

ColouredSegments::ColouredSegments(const PageGeometry &geometry, const PreviewContent &content)
    : ContentStrategy(geometry, content)
{
    m_cache.Reset(geometry.Columns());
}

ContentStrategy::Placing ColouredSegments::Place(const QRect &visible, const QRect &, bool shown)
{
    // The first view is prepared as it is laid out: the first jump may come as soon as it shows,
    // before the view has stayed put for the warming to run.
    const bool warmNow = !shown;
    const SegmentCache::Plan plan = m_cache.Place(visible, m_geometry.Bounds(), bool(m_content.rgb), warmNow);
    if (plan.placements.isEmpty())
        return {};
    m_warming = false;
    QByteArray html;
    QStringList moves;
    QByteArray colours;
    for (const SegmentCache::Placement &p : plan.placements) {
        if (p.from < 0) {
            html += SegmentHtml(p.row, p.first, p.count, p.key);
            continue;
        }
        const QPointF at = m_geometry.InWindow(p.row, p.first);
        moves << QString::number(p.from) << QString::number(p.key) << PageScripts::Number(at.x())
              << PageScripts::Number(at.y()) << PageScripts::Number(SegmentWidth(p.first, p.count))
              << QString::number(p.count);
        colours += m_content.rgb(p.row, 1, p.first, p.count).toHex();
    }
    QStringList gone;
    for (const qint64 key : plan.gone)
        gone << QString::number(key);
    const QString script = PageScripts::Segments(m_clear, gone, moves, colours, html, warmNow);
    m_clear = false;
    return {script, plan.placed};
}

QRect ColouredSegments::Placed(const QVariant &answer, const QRect &)
{
    // Segments that could not be reused are gone: the next look lays them out anew.
    m_cache.Drop(answer.toList());
    return m_cache.Bounds();
}

bool ColouredSegments::Lacks(const QRect &visible) const
{
    return m_clear || !m_cache.Missing(visible).isEmpty();
}

bool ColouredSegments::FollowsUp() const
{
    return true;
}

int ColouredSegments::WarmDelay() const
{
    // Chunk after chunk once warming has begun; it begins when the view has stayed put.
    if (!m_cache.HasCold())
        return -1;
    return m_warming ? 0 : WarmDelayMs;
}

QString ColouredSegments::Warm()
{
    if (!m_cache.HasCold())
        return QString();
    QStringList keys;
    for (const qint64 key : m_cache.TakeCold(WarmSegments))
        keys << QString::number(key);
    m_warming = true;
    return PageScripts::Warm(keys);
}

double ColouredSegments::SegmentWidth(int first, int count) const
{
    const QVector<double> &x = m_geometry.ColumnX();
    const double pitch = m_geometry.PitchX();
    const int last = first + count - 1;
    // A row's last segment ends where its last character does: a box reaching further would widen
    // the page's scroll range.
    if (last == x.size() - 1)
        return x[last] - x[first] + pitch;
    return std::ceil(x[last] - x[first] + 2 * pitch);
}

QByteArray ColouredSegments::SegmentHtml(int row, int first, int count, qint64 key) const
{
    // Every character is an element of its own, placed on the engine's layout grid from its row's
    // start, so a segment starting at any column lays out as that part of the whole row. Segments
    // are painted in the whole page's order (row by row, left to right) where glyphs overlap.
    const QPointF at = m_geometry.InWindow(row, first);
    return "<div id=\"" + PageScripts::SegmentId(key) +
           "\" style=\"position:absolute;left:" + PageScripts::Number(at.x()).toLatin1() +
           "px;top:" + PageScripts::Number(at.y()).toLatin1() +
           "px;width:" + PageScripts::Number(SegmentWidth(first, count)).toLatin1() +
           "px;z-index:" + QByteArray::number(key) + "\">" + m_content.html(row, 1, first, count) + "</div>";
}
