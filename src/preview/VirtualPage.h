#pragma once

#include "PreviewContent.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QVariantList>
#include <QVector>
#include <map>
#include <set>

class CHtmlCtrl;
class QTimer;

// Shows a picture of any size in a CHtmlCtrl as if the whole page were there, with a page that
// holds only what is in view. The page has a spacer of the whole page's scroll size and one
// window element; the rows and columns in view, plus a margin, are formatted on demand and put
// into the window at exactly the place they have in the whole page. Where that is comes from
// laying out once, in the page itself, a sample of the picture's first row and first column
// (shortened for coloured characters), so the real font, line heights and cell sizes are used; this is redone
// when the zoom or the view's size changes. The host's scripts run in their own world: page
// scripts stay off.
//
// Each mode is placed its cheapest exact way. Text: one window of rows, replaced as the view
// moves. Table cells of one size: one picture of the cells' colours, scaled to the cells.
// Coloured characters, which cost the engine most per element: segments of rows that stay while
// they are near the view, so a scroll adds only what came into view. Nothing is added ahead of
// the view while it stays put: such work is still running when the next jump comes, and every
// segment in the page adds to what a jump costs.
class VirtualPage : public QObject
{
    Q_OBJECT
public:
    // The content must stay valid while this object lives; the view must outlive it.
    VirtualPage(CHtmlCtrl *view, PreviewContent content, QObject *parent = nullptr);

    // Loads the page and lays it out; shown() follows once the first window is in place, which
    // waits for SetPixelsReady(): until then only the content's size and sample are used.
    void Start();
    void SetPixelsReady();
    // Lays the sample out again and refills the window (after a zoom change).
    void Remeasure();

    bool IsShown() const { return m_shown; }
    // A measurement, or the rows and columns of the view, are on their way into the page.
    bool IsPending() const;
    // Nothing is on its way into the page, and nothing is left to prepare while the view stays put.
    bool IsSettled() const;
    // Rows and columns of the picture in the page now (their bounding rectangle; empty before the
    // first window).
    QRect Window() const { return m_window; }
    // The whole page's scroll size in CSS pixels, as measured; 0 across or down when it does not
    // scroll that way.
    QSizeF PageSize() const { return m_pageSize; }
    // The whole page's content with the body's margins, in CSS pixels, as measured.
    QSizeF ContentSize() const { return m_contentSize; }
    // The script that measures ContentSize() in a whole page.
    static QString ContentSizeScript();

    // Most elements a window may hold: at low zoom the view then shows part of what it could.
    static constexpr qint64 MaxWindowElements = 300000;
    // The same for cells painted as a picture, which cost a few bytes each instead of a layout box.
    static constexpr qint64 MaxPaintedCells = 4000000;
    // About as many rows and columns of coloured characters as are laid out to measure the page.
    // Elements sit on the layout grid, so an evenly spaced sample tells where all of them go and
    // how far the page reaches; a picture's whole first row and column would cost the engine
    // seconds.
    static constexpr int MeasureSampleLimit = 128;
    // Columns in one row segment. Segments start on multiples of it, so that any segment that
    // leaves the view can be reused for one that comes into it; and the engine lays a line out in
    // time that grows faster than its elements, so short segments lay out faster than whole rows.
    static constexpr int SegmentColumns = 16;
    // How long the view stays put before the characters laid out for it are made quick to
    // recolour, and how many segments are done at a time (so that a scroll waits for little).
    static constexpr int WarmDelayMs = 200;
    static constexpr int WarmSegments = 96;
    // Whether the window paints table cells as a picture rather than laying out one cell each.
    bool PaintsCells() const { return m_paintCells; }

signals:
    // The page shows the rows in view for the first time.
    void shown();
    // A window has been placed in the page (after every scroll that needed one).
    void windowPlaced(const QRect &window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OnPageReady();
    void ApplyMeasure(const QVariant &result);
    // Puts in what the view lacks.
    void Update();
    QRect WantedWindow(const QRectF &view) const;
    QString WindowScript(const QRect &window) const;
    // The view in the page's pixels, with the scroll bars.
    QSizeF ViewSize() const;
    QRectF ViewRect() const;
    void UpdateWindow(const QRect &visible);
    void UpdateSegments(const QRect &visible);
    // Gives some of the segments laid out anew their colours as their own style, as a recolouring
    // would: the first recolouring of an element costs the engine several times a later one.
    void Warm();
    // The columns of rows [top, bottom] within [left, right] that no segment holds yet.
    QVector<QRect> Missing(const QRect &area) const;
    QByteArray SegmentHtml(int row, int first, int count) const;
    QRect SegmentColumnsAround(const QRect &area) const;
    // A segment's box, a column wider than its characters (but not past the row's end, where it
    // would widen the page): a given width spares the engine working it out, and the characters,
    // never wrapped, paint alike past it.
    double SegmentWidth(int first, int count) const;
    qint64 SegmentKey(int row, int first) const { return qint64(row) * m_columnX.size() + first; }
    // The row and columns of the segment with that key and end.
    QRect SegmentRect(qint64 key, int end) const
    {
        const int first = int(key % m_columnX.size());
        return QRect(first, int(key / m_columnX.size()), end - first, 1);
    }
    void Send(const QString &script, const QRect &placed);
    static bool EvenlySpaced(const QVector<double> &starts);
    // Every element's place from the measured ones (indices ascending, the first two 0 and 1, the
    // last count - 1); false when they are not evenly spaced and exact places were asked for.
    static bool Fill(const QVariantList &indices, const QVariantList &values, int count, bool exact,
                     QVector<double> &out);
    static int IndexAt(const QVector<double> &starts, double position);
    // Rows and columns of the sample that measures the page: the whole first row and column, or
    // for coloured characters fewer, leaving out a multiple of 64 of each.
    std::pair<int, int> SampleSize() const;

    CHtmlCtrl *m_view;
    PreviewContent m_content;
    QTimer *m_remeasureTimer;
    QTimer *m_warmTimer;
    QVector<double> m_columnX; // left of every column's element in the whole page, CSS pixels
    QVector<double> m_rowY;    // top of every row's first element
    QPointF m_windowOrigin;    // where the first element sits inside the window element
    QSizeF m_pageSize;
    QSizeF m_contentSize;
    QSizeF m_scrollBars; // what the scroll bars take of the view, CSS pixels
    QElapsedTimer m_measureTimer;
    QRect m_window; // x: first column, y: first row
    bool m_measured = false;
    bool m_pixelsReady = false;
    bool m_paintCells = false; // table cells of one size each, painted from the picture's pixels
    // Coloured characters come in segments of one row that stay in the page while they are near
    // the view, so that scrolling adds only what comes into view.
    bool m_tiled = false;
    std::map<qint64, int> m_segments; // SegmentKey of the first column -> the column after the last
    std::set<qint64> m_cold;          // segments laid out anew and not yet given their colours as style
    bool m_warming = false;           // segments are being warmed while the view stays put
    bool m_clearSegments = false;     // the page still holds segments of an older layout
    bool m_measuring = false;
    bool m_busy = false;  // a window is on its way into the page
    bool m_dirty = false; // the view moved while it was
    bool m_shown = false;
    int m_generation = 0;       // of the measured layout; windows of an older one are dropped
    int m_measureStep = 64;     // every how many elements the layout is read; 1 when it is uneven
    bool m_sampleWhole = false; // a shortened sample was uneven: measure the whole row and column
    QSize m_sampleLimit{MeasureSampleLimit, MeasureSampleLimit}; // columns and rows, at least
};
