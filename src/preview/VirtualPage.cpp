#include "VirtualPage.h"

#include "CHtmlCtrl.h"
#include "OutputMode.h"
#include "PageScripts.h"

#include <QEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWebEngineScript>

namespace {
Q_LOGGING_CATEGORY(lcPage, "tavoline.preview.page", QtWarningMsg)

PageScripts::Elements ElementsOf(int mode)
{
    switch (mode) {
    case HtmlText:
        return PageScripts::Elements::Characters;
    case HtmlTable:
        return PageScripts::Elements::Cells;
    default:
        return PageScripts::Elements::Text;
    }
}
} // namespace

VirtualPage::VirtualPage(CHtmlCtrl *view, PreviewContent content, QObject *parent)
    : QObject(parent), m_html(view), m_content(std::move(content)),
      // Coloured characters cost the engine most to lay out: their sample is shortened.
      m_geometry(m_content.rows, m_content.columns, m_content.mode == HtmlText), m_warmTimer(new QTimer(this))
{
    m_warmTimer->setSingleShot(true);
    connect(m_warmTimer, &QTimer::timeout, this, &VirtualPage::Warm);
    connect(m_html, &CHtmlCtrl::fragmentShown, this, &VirtualPage::OnPageReady);
    // When the engine does report a scroll, it is only a hint to look.
    connect(m_html->page(), &QWebEnginePage::scrollPositionChanged, this, &VirtualPage::Look);
    m_html->installEventFilter(this);
    // The view draws and takes input in a child widget, made when the page first renders.
    if (QWidget *proxy = m_html->focusProxy())
        proxy->installEventFilter(this);
}

VirtualPage::~VirtualPage() = default;

QString VirtualPage::ContentSizeScript()
{
    return PageScripts::WholeContentSize();
}

void VirtualPage::Start()
{
    m_html->ShowHtmlFragment(PageScripts::Skeleton());
}

void VirtualPage::SetPixelsReady()
{
    m_pixelsReady = true;
    Update();
}

bool VirtualPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_html) {
        if (event->type() == QEvent::ChildAdded) {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (child->isWidgetType())
                child->installEventFilter(this);
        } else if (event->type() == QEvent::Resize) {
            Look();
        }
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    // Every frame the view draws: the page may have scrolled, or taken a new size or zoom, and
    // what moved the view (the wheel, keys, the scroll bars, a script) has not said so.
    case QEvent::Paint:
    // Input that may move the view, before the page has it.
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        Look();
        break;
    case QEvent::MouseMove: // dragging a scroll bar's thumb; merely passing over moves nothing
        if (static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton)
            Look();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void VirtualPage::Look()
{
    if (m_looking) {
        m_lookAgain = true;
        return;
    }
    m_looking = true;
    const QPointer<VirtualPage> self(this);
    m_html->page()->runJavaScript(PageScripts::ReadView(), QWebEngineScript::ApplicationWorld,
                                  [self](const QVariant &result) {
                                      if (self)
                                          self->ApplyView(result);
                                  });
}

void VirtualPage::ApplyView(const QVariant &result)
{
    m_looking = false;
    const PageScripts::View view = PageScripts::ReadViewAnswer(result);
    if (view.IsValid()) {
        const bool moved = view.position != m_view.position || view.size != m_view.size;
        m_view = view;
        if (m_strategy && !m_measuring && ViewChanged()) {
            qCDebug(lcPage) << "the view is now" << view.size << "at" << view.pixelRatio;
            // Coloured characters laid out for the old view are what measuring the new one costs
            // most (seconds for a view's worth): they go first, the next layout lays out its own.
            if (m_content.mode == HtmlText && !m_strategy->PaintsCells() && !m_window.isEmpty()) {
                m_html->page()->runJavaScript(PageScripts::TextWindow(QPointF(), QByteArray()),
                                              QWebEngineScript::ApplicationWorld);
                m_window = QRect();
            }
            Remeasure();
        } else if (moved) {
            Update();
        }
    }
    if (m_lookAgain) {
        m_lookAgain = false;
        Look();
    }
}

bool VirtualPage::ViewChanged() const
{
    return m_view.IsValid() && m_measured.IsValid() &&
           (m_view.size != m_measured.size || !qFuzzyCompare(m_view.pixelRatio, m_measured.pixelRatio));
}

void VirtualPage::OnPageReady()
{
    if (m_html->page()->url() != m_html->FragmentUrl())
        return;
    Remeasure();
}

void VirtualPage::Remeasure()
{
    if (m_measuring)
        return; // the answer is compared with the page's view again
    m_measuring = true;
    m_measureTimer.start();
    const auto [rows, columns] = m_geometry.SampleSize();
    const QString script =
        PageScripts::Measure(ElementsOf(m_content.mode), columns, rows, m_geometry.MeasureStep(),
                             m_content.sample(rows, columns), m_content.sample(1, 1));
    const QPointer<VirtualPage> self(this);
    m_html->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [self](const QVariant &result) {
        if (self)
            self->ApplyMeasure(result);
    });
}

void VirtualPage::ApplyMeasure(const QVariant &result)
{
    m_measuring = false;
    qCDebug(lcPage) << "measured in" << m_measureTimer.elapsed() << "ms";
    const PageGeometry::Measurement measured = PageScripts::ReadMeasure(result);
    if (measured.columnStarts.isEmpty() || measured.rowStarts.isEmpty())
        return; // the page is gone or not ours any more
    m_measured.size = measured.view;
    m_measured.pixelRatio = measured.pixelRatio;
    if (!m_view.IsValid())
        m_view = m_measured;
    // Text starts windows only on measured columns; every other kind on any column.
    if (!m_geometry.Apply(measured, m_content.mode != Txt, measured.view)) {
        qCDebug(lcPage) << "measuring again with a sample of" << m_geometry.SampleSize() << "every"
                        << m_geometry.MeasureStep();
        Remeasure();
        return;
    }
    // The spacer has the sample's size, or an earlier layout's: the page is as large as the whole
    // picture's now.
    m_html->page()->runJavaScript(PageScripts::SetSpace(m_geometry.PageSize()),
                                  QWebEngineScript::ApplicationWorld);
    m_strategy = ContentStrategy::Create(m_content.mode, m_geometry, m_content, measured.view,
                                         m_html->zoomFactor(), measured.pixelRatio);
    ++m_generation;
    qCDebug(lcPage) << "measured" << m_geometry.Columns() << m_geometry.Rows() << m_geometry.PageSize()
                    << m_geometry.Origin();
    m_window = QRect();
    if (ViewChanged()) {
        Remeasure(); // the view changed while it was measured
        return;
    }
    Update();
    // Measuring may have moved the view for a moment.
    Look();
}

QSizeF VirtualPage::ViewSize() const
{
    if (m_view.IsValid())
        return m_view.size;
    const double zoom = m_html->page()->zoomFactor() > 0 ? m_html->page()->zoomFactor() : 1.0;
    return QSizeF(m_html->size()) / zoom;
}

QRectF VirtualPage::ViewRect() const
{
    const QSizeF size = ViewSize() - m_geometry.ScrollBars();
    return QRectF(m_view.position, size.expandedTo(QSizeF(1, 1)));
}

bool VirtualPage::IsSettled() const
{
    return !IsPending() && !m_busy && !(m_strategy && m_strategy->WarmDelay() >= 0);
}

bool VirtualPage::IsPending() const
{
    if (m_measuring || m_busy)
        return true;
    return m_strategy && m_strategy->Lacks(m_geometry.WantedWindow(ViewRect()));
}

void VirtualPage::Update()
{
    if (!m_strategy || m_measuring || !m_pixelsReady)
        return;
    if (m_busy) {
        m_dirty = true;
        return;
    }
    const ContentStrategy::Placing placing =
        m_strategy->Place(m_geometry.WantedWindow(ViewRect()), m_window, m_shown);
    if (placing.script.isEmpty()) {
        const int delay = m_strategy->WarmDelay();
        if (delay >= 0)
            m_warmTimer->start(delay);
        return;
    }
    m_warmTimer->stop();
    Send(placing.script, placing.placed);
}

void VirtualPage::Warm()
{
    if (!m_strategy || m_busy || m_measuring)
        return;
    const QString script = m_strategy->Warm();
    if (!script.isEmpty())
        Send(script, QRect());
}

void VirtualPage::Send(const QString &script, const QRect &placed)
{
    qCDebug(lcPage) << "placing" << placed << "script" << script.size();
    m_busy = true;
    const int generation = m_generation;
    const QPointer<VirtualPage> self(this);
    QElapsedTimer sent;
    sent.start();
    m_html->page()->runJavaScript(
        script, QWebEngineScript::ApplicationWorld, [self, placed, generation, sent](const QVariant &result) {
            if (!self)
                return;
            qCDebug(lcPage) << "placed in" << sent.elapsed() << "ms";
            self->m_busy = false;
            if (generation == self->m_generation)
                self->m_window = self->m_strategy->Placed(result, placed);
            emit self->windowPlaced(placed);
            if (!self->m_shown) {
                self->m_shown = true;
                emit self->contentShown();
            }
            // Go on: a view that moved meanwhile, a new layout, or a strategy that looks again
            // (coloured characters that could not be reused are still missing).
            if (self->m_dirty || generation != self->m_generation || self->m_strategy->FollowsUp()) {
                self->m_dirty = false;
                self->Update();
            }
        });
}
