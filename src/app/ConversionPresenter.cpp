#include "ConversionPresenter.h"

#include "CConverterDlg.h"
#include "COutputStatusBar.h"
#include "SinglePictureCommand.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

namespace {
// How often a shown progress bar follows the conversion.
constexpr std::chrono::milliseconds ProgressInterval{100};
} // namespace

ConversionPresenter::ConversionPresenter(QWidget *window, const QList<QWidget *> &controls,
                                         COutputStatusBar *statusBar, const SinglePictureCommand *conversion,
                                         QObject *parent)
    : QObject(parent), m_window(window), m_controls(controls), m_statusBar(statusBar),
      m_conversion(conversion), m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (!m_progressShown) {
            // The conversion has taken a while: say which picture it is on, and how far it is.
            m_progressShown = true;
            m_timer->setInterval(ProgressInterval);
            m_statusBar->SetText(CConverterDlg::tr("正在转换: ") + m_pictureName);
        }
        emit progressChanged();
    });
}

void ConversionPresenter::Hold(const QString &pictureName)
{
    m_pictureName = pictureName;
    m_holding = true;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_progressShown = false;
    m_timer->start(CConverterDlg::ProgressDelay);
    m_focusBefore = m_window->focusWidget(); // set even while the window is not yet active again
    // Disabling a focused field takes its selection (when the window is active by then): what the
    // user or a refusal box left there is put back on release.
    m_selectionBefore.reset();
    if (auto *field = qobject_cast<QLineEdit *>(m_focusBefore.data()))
        m_selectionBefore =
            FieldSelection{field->selectionStart(), field->selectionLength(), field->cursorPosition()};
    m_held.clear();
    for (QWidget *control : std::as_const(m_controls)) {
        if (control->isEnabled()) {
            m_held.append(control);
            control->setEnabled(false);
        }
    }
}

void ConversionPresenter::Release()
{
    if (!m_holding)
        return;
    m_holding = false;
    QApplication::restoreOverrideCursor();
    m_timer->stop();
    m_progressShown = false;
    for (const QPointer<QWidget> &control : std::as_const(m_held)) {
        if (control)
            control->setEnabled(true);
    }
    m_held.clear();
    if (m_focusBefore && m_focusBefore->isEnabled() && m_focusBefore->isVisible()) {
        m_focusBefore->setFocus(Qt::OtherFocusReason);
        if (auto *field = qobject_cast<QLineEdit *>(m_focusBefore.data()); field && m_selectionBefore) {
            if (m_selectionBefore->length > 0)
                field->setSelection(m_selectionBefore->start, m_selectionBefore->length);
            else
                field->setCursorPosition(m_selectionBefore->cursor);
        }
    }
    m_focusBefore = nullptr;
    m_selectionBefore.reset();
    emit progressChanged();
}

bool ConversionPresenter::ShowProgress()
{
    if (m_conversion->IsIdle() || !m_progressShown)
        return false;
    m_statusBar->ShowProgress(m_conversion->RowsDone(), m_conversion->Rows(), true,
                              m_conversion->IsCancelling());
    return true;
}
