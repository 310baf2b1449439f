#pragma once

#include <QStatusBar>

class QLabel;
class QProgressBar;
class QPushButton;

// The main dialog's status bar: one text part across the whole width, and the Open button
// ("打开", hidden until an output exists) at the right end of that part. While work runs, a
// progress bar (and, for work that can be cancelled from here, a cancel button) takes the right
// end of the bar and the text part gives way to it.
class COutputStatusBar : public QStatusBar
{
    Q_OBJECT

public:
    enum ControlId
    {
        IdStatusBar = 0,
        IdCancel = 2,
        IdOpen = 28912,
        IdProgress = 28913,
    };

    explicit COutputStatusBar(const QFont &font, QWidget *parent);

    // Text of part 0, and why it came to be (the reason of a failure): the part's tooltip and
    // accessible description, empty for most texts.
    void SetText(const QString &text, const QString &reason = QString());
    QString Text() const;
    QString Reason() const;

    // Shows the progress bar at done of total (a busy bar when total is 0), with the cancel button
    // beside it when cancellable (enabled unless cancelling is already under way).
    void ShowProgress(int done, int total, bool cancellable, bool cancelling = false);
    void HideProgress();

    QPushButton *OpenButton() const { return m_openButton; }
    QProgressBar *ProgressBar() const { return m_progress; }
    QPushButton *CancelButton() const { return m_cancelButton; }

signals:
    // The Open button was clicked; the dialog decides what to open.
    void openRequested();
    // The cancel button was clicked.
    void cancelRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void PlaceOpenButton();

    QLabel *m_part;
    QPushButton *m_openButton;
    QProgressBar *m_progress;
    QPushButton *m_cancelButton;
};
