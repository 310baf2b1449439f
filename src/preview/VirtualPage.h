#pragma once

#include "PreviewContent.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QVector>

class CHtmlCtrl;
class QTimer;

// Shows a picture of any size in a CHtmlCtrl as if the whole page were there, with a page that
// holds only what is in view. The page has a spacer of the whole page's scroll size and one
// window element; the rows and columns in view, plus a margin, are formatted on demand and put
// into the window at exactly the place they have in the whole page. Where that is comes from
// laying out once, in the page itself, a sample as wide and as high as the picture (its first row
// and its first column), so the real font, line heights and cell sizes are used; this is redone
// when the zoom or the view's size changes. The host's scripts run in their own world: page
// scripts stay off.
class VirtualPage : public QObject
{
    Q_OBJECT
public:
    // The content must stay valid while this object lives; the view must outlive it.
    VirtualPage(CHtmlCtrl *view, PreviewContent content, QObject *parent = nullptr);

    // Loads the page; shown() follows once the first window is in place.
    void Start();
    // Lays the sample out again and refills the window (after a zoom change).
    void Remeasure();

    bool IsShown() const { return m_shown; }
    // A measurement or a window is on its way into the page.
    bool IsPending() const { return m_measuring || m_busy; }
    // Rows and columns of the picture in the page's window now (empty before the first).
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
    void Update();
    QRect WantedWindow(const QRectF &view) const;
    QString WindowScript(const QRect &window) const;
    static bool EvenlySpaced(const QVector<double> &starts);
    static int IndexAt(const QVector<double> &starts, double position);

    CHtmlCtrl *m_view;
    PreviewContent m_content;
    QTimer *m_remeasureTimer;
    QVector<double> m_columnX; // left of every column's element in the whole page, CSS pixels
    QVector<double> m_rowY;    // top of every row's first element
    QPointF m_windowOrigin;    // where the first element sits inside the window element
    QSizeF m_pageSize;
    QSizeF m_contentSize;
    QElapsedTimer m_measureTimer;
    QRect m_window; // x: first column, y: first row
    bool m_measured = false;
    bool m_paintCells = false; // table cells of one size each, painted from the picture's pixels
    bool m_measuring = false;
    bool m_busy = false;  // a window is on its way into the page
    bool m_dirty = false; // the view moved while it was
    bool m_shown = false;
    int m_generation = 0; // of the measured layout; windows of an older one are dropped
};
