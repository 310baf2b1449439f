#pragma once

#include "ContentStrategy.h"
#include "PageGeometry.h"
#include "PageScripts.h"
#include "PreviewContent.h"

#include <QElapsedTimer>
#include <QObject>
#include <QRect>
#include <memory>

class CHtmlCtrl;
class QTimer;

// Shows a picture of any size in a CHtmlCtrl as if the whole page were there, with a page that
// holds only what is in view. The page has a spacer of the whole page's scroll size and one
// window element; the rows and columns in view, plus a margin, are formatted on demand and put
// into the window at exactly the place they have in the whole page. Where that is comes from
// laying out once, in the page itself, a sample of the picture's first row and first column
// (PageGeometry), so the real font, line heights and cell sizes are used; this is redone when the
// zoom or the view's size changes. What goes into the window, and how, is the content's
// ContentStrategy; the scripts are PageScripts. The host's scripts run in their own world: page
// scripts stay off.
//
// This class runs one script at a time: it measures, asks the strategy for what the view lacks
// whenever the view moves, and drops answers of an older layout. Where the view is, how large and
// at what zoom, it asks the page itself after every frame the view draws and every input it gets:
// the engine's own scroll reports (QWebEnginePage::scrollPosition) may stop for good after a
// while, and the view's size and zoom reach the page some time after the host sets them.
class VirtualPage : public QObject
{
    Q_OBJECT
public:
    // The content must stay valid while this object lives; the view must outlive it.
    VirtualPage(CHtmlCtrl *view, PreviewContent content, QObject *parent = nullptr);
    ~VirtualPage() override;

    // Loads the page and lays it out; contentShown() follows once the first window is in place, which
    // waits for SetPixelsReady(): until then only the content's size and sample are used.
    void Start();
    void SetPixelsReady();
    // Lays the sample out again and refills the window (the zoom or the view's size changed).
    void Remeasure();
    // Asks the page where its view is now, and puts in what it lacks there.
    void Look();

    bool IsShown() const { return m_shown; }
    // A measurement, or the rows and columns of the view, are on their way into the page.
    bool IsPending() const;
    // Nothing is on its way into the page, and nothing is left to prepare while the view stays put.
    bool IsSettled() const;
    // Where the page's view is scrolled to, in CSS pixels, as the page last said.
    QPointF ScrollPosition() const { return m_view.position; }
    // Rows and columns of the picture in the page now (their bounding rectangle; empty before the
    // first window).
    QRect Window() const { return m_window; }
    // The whole page's scroll size in CSS pixels, as measured; 0 across or down when it does not
    // scroll that way.
    QSizeF PageSize() const { return m_geometry.PageSize(); }
    // The whole page's content with the body's margins, in CSS pixels, as measured.
    QSizeF ContentSize() const { return m_geometry.ContentSize(); }
    // The script that measures ContentSize() in a whole page.
    static QString ContentSizeScript();
    // Whether the window paints table cells as a picture rather than laying out one cell each.
    bool PaintsCells() const { return m_strategy && m_strategy->PaintsCells(); }

signals:
    // The page shows the rows in view for the first time.
    void contentShown();
    // A window has been placed in the page (after every scroll that needed one).
    void windowPlaced(const QRect &window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OnPageReady();
    void ApplyMeasure(const QVariant &result);
    void ApplyView(const QVariant &result);
    // Whether the page's view is not the one measured (another size or zoom).
    bool ViewChanged() const;
    // Puts in what the view lacks.
    void Update();
    void Warm();
    // The view in the page's pixels, without and with the scroll bars.
    QSizeF ViewSize() const;
    QRectF ViewRect() const;
    void Send(const QString &script, const QRect &placed);

    CHtmlCtrl *m_html;
    PreviewContent m_content;
    PageGeometry m_geometry;
    std::unique_ptr<ContentStrategy> m_strategy; // of the measured layout
    QTimer *m_warmTimer;
    QElapsedTimer m_measureTimer;
    QRect m_window; // x: first column, y: first row
    bool m_pixelsReady = false;
    bool m_measuring = false;
    PageScripts::View m_view;     // as the page last said
    PageScripts::View m_measured; // the page's view when it was measured
    bool m_looking = false;       // the page is being asked where its view is
    bool m_lookAgain = false;     // and something may have moved it meanwhile
    bool m_busy = false;          // a script is on its way into the page
    bool m_dirty = false;         // the view moved while it was
    bool m_shown = false;
    int m_generation = 0; // of the measured layout; answers of an older one are dropped
};
