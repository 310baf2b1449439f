#include "CReViewDlg.h"

#include "DialogTemplate.h"
#include "OutputMode.h"
#include "VirtualPage.h"
#include "ZoomSteps.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QShortcut>
#include <QTimer>
#include <QWebEngineScript>
#include <QWheelEvent>

namespace {
// A whole page of this many elements still shows within half a second (bench/README.md); text is
// far cheaper to lay out than coloured elements.
constexpr qint64 WholePageElements = 16384;
constexpr qint64 WholePageCharacters = 1000000;
// After this long without the picture on screen, the window says it is working.
constexpr int WorkingDelayMs = 300;
} // namespace

CReViewDlg::CReViewDlg(QWidget *owner) : QDialog(owner)
{
    DialogTemplate::SetControlId(this, IDD);
    setWindowTitle(tr("预览"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    resize(DialogUnitsToPixels(334, 213));

    // The placeholder that the HTML view replaces; it gives the view its place.
    auto *placeholder = new QLabel(tr("预览"), this);
    DialogTemplate::SetControlId(placeholder, ViewId);
    const QSize topLeft = DialogUnitsToPixels(7, 7);
    placeholder->setGeometry(QRect(QPoint(topLeft.width(), topLeft.height()), DialogUnitsToPixels(320, 199)));

    m_message = new QLabel(this);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setAutoFillBackground(true);
    m_message->hide();

    m_workingTimer = new QTimer(this);
    m_workingTimer->setSingleShot(true);
    m_workingTimer->setInterval(WorkingDelayMs);
    connect(m_workingTimer, &QTimer::timeout, this, [this] {
        if (!m_contentShown && !m_failed) {
            ShowMessage(WorkingText());
            setCursor(Qt::BusyCursor);
        }
    });

    // Zoom as in every viewer. Ctrl + wheel is taken from the view in eventFilter.
    const auto shortcut = [this](const QKeySequence &keys, void (CReViewDlg::*slot)()) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence::ZoomIn, &CReViewDlg::ZoomIn);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), &CReViewDlg::ZoomIn);
    shortcut(QKeySequence::ZoomOut, &CReViewDlg::ZoomOut);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_0), &CReViewDlg::ZoomReset);
    // The view keeps the key events it is given; Escape still closes the window.
    shortcut(QKeySequence(Qt::Key_Escape), &CReViewDlg::reject);

    m_html.installEventFilter(this);
    connect(&m_html, &CHtmlCtrl::fragmentShown, this, [this] {
        if (m_virtual == nullptr)
            OnShown();
    });
    connect(m_html.page(), &QWebEnginePage::renderProcessTerminated, this,
            [this] { ShowFailure(TerminatedText()); });
}

CReViewDlg::~CReViewDlg()
{
    // The virtual page watches the view; it goes first.
    delete m_virtual;
    m_virtual = nullptr;
}

QSize CReViewDlg::DialogUnitsToPixels(int x, int y) const
{
    return DialogTemplate(font()).ToPixels(QSize(x, y));
}

QRect CReViewDlg::Clamped(const QRect &rect)
{
    return QRect(rect.topLeft(), rect.size().expandedTo(QSize(0, 0)));
}

qint64 CReViewDlg::WholePageLimit(int mode) const
{
    if (m_wholePageLimit >= 0)
        return m_wholePageLimit;
    return mode == Txt ? WholePageCharacters : WholePageElements;
}

void CReViewDlg::SetContent(PreviewContent content, bool pixelsReady)
{
    delete m_virtual;
    m_virtual = nullptr;
    m_content = std::move(content);
    m_pixelsReady = pixelsReady;
    if (m_initialised)
        StartContent();
}

void CReViewDlg::SetPixelsReady()
{
    if (m_pixelsReady)
        return;
    m_pixelsReady = true;
    if (m_virtual != nullptr)
        m_virtual->SetPixelsReady();
    else if (m_initialised)
        StartContent();
}

void CReViewDlg::StartContent()
{
    if (!m_content.IsValid() || m_virtual != nullptr)
        return;
    if (qint64(m_content.rows) * m_content.columns <= WholePageLimit(m_content.mode)) {
        if (m_pixelsReady)
            m_html.ShowHtmlFragment(m_content.html(0, m_content.rows, 0, m_content.columns));
        return;
    }
    m_virtual = new VirtualPage(&m_html, m_content, this);
    if (m_pixelsReady)
        m_virtual->SetPixelsReady();
    connect(m_virtual, &VirtualPage::contentShown, this, &CReViewDlg::OnShown);
    m_virtual->Start();
}

void CReViewDlg::OnShown()
{
    if (m_contentShown)
        return;
    m_contentShown = true;
    m_workingTimer->stop();
    unsetCursor();
    if (!m_failed)
        HideMessage();
    emit contentShown();
}

QString CReViewDlg::MessageText() const
{
    return m_message->isVisible() ? m_message->text() : QString();
}

void CReViewDlg::ShowFailure(const QString &reason)
{
    m_failed = true;
    m_workingTimer->stop();
    unsetCursor();
    ShowMessage(reason);
    m_html.hide();
    emit failed(reason);
}

void CReViewDlg::ShowMessage(const QString &text)
{
    m_message->setText(text);
    m_message->setGeometry(m_html.geometry());
    m_message->show();
    m_message->raise();
}

void CReViewDlg::HideMessage()
{
    m_message->hide();
}

int CReViewDlg::OnInitDialog()
{
    m_html.ReplaceStatic(ViewId, this);
    if (m_failed) {
        // Told before the window showed: the reason keeps the view's place.
        m_html.hide();
        m_message->setGeometry(m_html.geometry());
    }
    m_html.LoadBlank(1);
    if (!m_htmlText.isNull())
        m_html.ShowHtmlFragment(std::move(m_htmlText));
    m_htmlText = QByteArray();
    StartContent();
    return 1;
}

void CReViewDlg::showEvent(QShowEvent *event)
{
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
        m_workingTimer->start();
    }
    QDialog::showEvent(event);
}

void CReViewDlg::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    const int cx = event->size().width();
    const int cy = event->size().height();
    if (cx <= 0 || cy <= 0)
        return;
    QWidget *view = findChild<QWidget *>(QString::number(ViewId), Qt::FindDirectChildrenOnly);
    if (m_previousSize.width() > 0 && m_previousSize.height() > 0 && view != nullptr) {
        // A window smaller than the view's margins leaves the view at size 0; the rectangle
        // it would have had is kept, so that it gets its margins back when the window grows.
        QRect rect = view->geometry() == Clamped(m_viewRect) ? m_viewRect : view->geometry();
        rect.setRight(rect.right() + cx - m_previousSize.width());
        rect.setBottom(rect.bottom() + cy - m_previousSize.height());
        m_viewRect = rect;
        view->setGeometry(Clamped(rect));
        m_message->setGeometry(view->geometry());
    }
    m_previousSize = QSize(cx, cy);
}

bool CReViewDlg::eventFilter(QObject *watched, QEvent *event)
{
    // The view's input goes to a child widget it makes when the page first renders.
    if (watched == &m_html && event->type() == QEvent::ChildAdded) {
        if (QObject *child = static_cast<QChildEvent *>(event)->child(); child->isWidgetType())
            child->installEventFilter(this);
    } else if (event->type() == QEvent::Wheel && watched != this) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->modifiers().testFlag(Qt::ControlModifier)) {
            const int delta = wheel->angleDelta().y();
            if (delta != 0)
                StepZoom(delta > 0 ? 1 : -1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CReViewDlg::ZoomReset()
{
    SetZoom(1.0);
}

void CReViewDlg::StepZoom(int direction)
{
    const auto step = [this, direction](const QSizeF &content) {
        // The content's size in CSS pixels against the view's size in device-independent pixels.
        const double fit = ZoomSteps::Fit(m_html.width(), m_html.height(), content.width(), content.height());
        SetZoom(ZoomSteps::Next(m_html.zoomFactor(), fit, direction));
    };
    if (m_virtual != nullptr) {
        step(m_virtual->ContentSize());
        return;
    }
    // A whole page is measured where it is.
    const QPointer<CReViewDlg> self(this);
    m_html.page()->runJavaScript(VirtualPage::ContentSizeScript(), QWebEngineScript::ApplicationWorld,
                                 [self, step](const QVariant &result) {
                                     const QVariantList size = result.toList();
                                     if (self)
                                         step(QSizeF(size.value(0).toDouble(), size.value(1).toDouble()));
                                 });
}

void CReViewDlg::SetZoom(double factor)
{
    if (qFuzzyCompare(factor, m_html.zoomFactor()))
        return;
    m_html.setZoomFactor(factor);
    if (m_virtual != nullptr)
        m_virtual->Look();
}
