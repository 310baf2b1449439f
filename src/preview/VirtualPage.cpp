#include "VirtualPage.h"

#include "CHtmlCtrl.h"
#include "OutputMode.h"
#include "PageScripts.h"

#include <QEvent>
#include <QLoggingCategory>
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
    : QObject(parent), m_view(view), m_content(std::move(content)),
      // Coloured characters cost the engine most to lay out: their sample is shortened.
      m_geometry(m_content.rows, m_content.columns, m_content.mode == HtmlText),
      m_remeasureTimer(new QTimer(this)), m_warmTimer(new QTimer(this))
{
    m_warmTimer->setSingleShot(true);
    connect(m_warmTimer, &QTimer::timeout, this, &VirtualPage::Warm);
    m_remeasureTimer->setSingleShot(true);
    m_remeasureTimer->setInterval(50);
    connect(m_remeasureTimer, &QTimer::timeout, this, &VirtualPage::Remeasure);
    connect(m_view, &CHtmlCtrl::fragmentShown, this, &VirtualPage::OnPageReady);
    connect(m_view->page(), &QWebEnginePage::scrollPositionChanged, this, [this] { Update(); });
    m_view->installEventFilter(this);
}

VirtualPage::~VirtualPage() = default;

QString VirtualPage::ContentSizeScript()
{
    return PageScripts::WholeContentSize();
}

void VirtualPage::Start()
{
    m_view->ShowHtmlFragment(PageScripts::Skeleton());
}

void VirtualPage::SetPixelsReady()
{
    m_pixelsReady = true;
    Update();
}

bool VirtualPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::Resize && m_strategy)
        m_remeasureTimer->start(); // the page's size may change with the view's (wrapping, scroll bars)
    return QObject::eventFilter(watched, event);
}

void VirtualPage::OnPageReady()
{
    if (m_view->page()->url() != m_view->FragmentUrl())
        return;
    Remeasure();
}

void VirtualPage::Remeasure()
{
    if (m_measuring) {
        m_remeasureTimer->start();
        return;
    }
    m_measuring = true;
    m_measureTimer.start();
    const auto [rows, columns] = m_geometry.SampleSize();
    const QString script =
        PageScripts::Measure(ElementsOf(m_content.mode), columns, rows, m_geometry.MeasureStep(),
                             m_content.sample(rows, columns), m_content.sample(1, 1));
    const QPointer<VirtualPage> self(this);
    m_view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [self](const QVariant &result) {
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
    const auto [sampleRows, sampleColumns] = m_geometry.SampleSize();
    // Text starts windows only on measured columns; every other kind on any column.
    if (!m_geometry.Apply(measured, m_content.mode != Txt, ViewSize())) {
        qCDebug(lcPage) << "measuring again with a sample of" << m_geometry.SampleSize() << "every"
                        << m_geometry.MeasureStep();
        Remeasure();
        return;
    }
    if (sampleRows < m_geometry.Rows() || sampleColumns < m_geometry.Columns()) {
        // The spacer was given the sample's size; the page is as large as the whole picture's.
        m_view->page()->runJavaScript(PageScripts::SetSpace(m_geometry.PageSize()),
                                      QWebEngineScript::ApplicationWorld);
    }
    m_strategy = ContentStrategy::Create(m_content.mode, m_geometry, m_content);
    ++m_generation;
    qCDebug(lcPage) << "measured" << m_geometry.Columns() << m_geometry.Rows() << m_geometry.PageSize()
                    << m_geometry.Origin();
    m_window = QRect();
    Update();
}

QSizeF VirtualPage::ViewSize() const
{
    const double zoom = m_view->page()->zoomFactor() > 0 ? m_view->page()->zoomFactor() : 1.0;
    return QSizeF(m_view->size()) / zoom;
}

QRectF VirtualPage::ViewRect() const
{
    const QSizeF size = ViewSize() - m_geometry.ScrollBars();
    return QRectF(m_view->page()->scrollPosition(), size.expandedTo(QSizeF(1, 1)));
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
    m_view->page()->runJavaScript(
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
                emit self->shown();
            }
            // Go on: a view that moved meanwhile, a new layout, or a strategy that looks again
            // (coloured characters that could not be reused are still missing).
            if (self->m_dirty || generation != self->m_generation || self->m_strategy->FollowsUp()) {
                self->m_dirty = false;
                self->Update();
            }
        });
}
