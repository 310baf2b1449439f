#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <optional>

class COutputStatusBar;
class QTimer;
class QWidget;
class SinglePictureCommand;

// How the window looks while Convert runs, as one modal step would: the controls held (disabled,
// the window keeps painting) with a busy cursor, and after a delay the picture's name and a
// progress bar. Releasing gives every control back and leaves the focus, and a field's selection,
// where the user or a refusal box left them.
class ConversionPresenter : public QObject
{
    Q_OBJECT

public:
    // controls: every control that takes input, in tab order.
    ConversionPresenter(QWidget *window, const QList<QWidget *> &controls, COutputStatusBar *statusBar,
                        const SinglePictureCommand *conversion, QObject *parent = nullptr);

    void Hold(const QString &pictureName);
    void Release();
    bool IsHolding() const { return m_holding; }
    // Shows the conversion's progress once the delay has passed; false when it shows none.
    bool ShowProgress();

signals:
    // The progress changed what it shows: the window shows progress again.
    void progressChanged();

private:
    struct FieldSelection
    {
        int start = -1;
        int length = 0;
        int cursor = 0;
    };

    QWidget *m_window;
    QList<QWidget *> m_controls;
    COutputStatusBar *m_statusBar;
    const SinglePictureCommand *m_conversion;
    QTimer *m_timer;
    QString m_pictureName;
    bool m_holding = false;
    bool m_progressShown = false;
    QList<QPointer<QWidget>> m_held; // the controls disabled here
    QPointer<QWidget> m_focusBefore;
    std::optional<FieldSelection> m_selectionBefore; // of m_focusBefore, when it is a field
};
