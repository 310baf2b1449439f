#pragma once

#include "BackgroundTask.h"
#include "ConversionSettings.h"
#include "DecodeFailure.h"
#include "MainDialogControls.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class COutputStatusBar;
class ConversionPresenter;
class MainDialogFields;
class QThreadPool;
class QWidget;
class SharedFolders;

// The window's Convert: checks the settings, converts the picture next to itself as a task on the
// window's pool while the window looks as during one modal step, and says how it ended. A
// converted picture becomes the last output; a failed one leaves none; a cancelled one keeps the
// earlier output.
//
// States: idle; running; cancelling (asked to stop, waiting for the task to say how it ended,
// which it does within a row of the picture once decoding is over). Abandoning is idle at once,
// and nothing more is reported.
class SinglePictureCommand : public QObject
{
    Q_OBJECT

public:
    enum Outcome
    {
        Converted,
        Failed,
        Cancelled,
    };
    Q_ENUM(Outcome)

    SinglePictureCommand(QWidget *window, const MainDialogControls &ui, MainDialogFields &fields,
                         SharedFolders &folders, QThreadPool *pool, QObject *parent = nullptr);

    // The Convert button; does nothing while a conversion runs.
    void Run();
    // Escape and the status bar's cancel button: finished follows, with Cancelled unless the
    // output was complete before the task saw the request.
    void Cancel();
    // Closing: the conversion reports nothing more and the controls are given back.
    void Abandon();
    // Abandons the conversion and waits for every task of the pool up to timeout; false when one
    // still runs then.
    bool Shutdown(std::chrono::milliseconds timeout);

    bool IsIdle() const { return m_task.IsIdle(); }
    bool IsCancelling() const { return !IsIdle() && m_cancelling; }
    // The running conversion's progress: rows converted, of Rows() (0 until the task has read the
    // picture's header, and when it cannot).
    int RowsDone() const;
    int Rows() const;
    // Shows the running conversion's progress; false when it shows none.
    bool ShowProgress();

    // Every later task waits in hold() before it converts; tests hold a task at a known point.
    void SetHold(std::function<void()> hold) { m_hold = std::move(hold); }

signals:
    // The last output or whether a conversion runs changed.
    void outputChanged();
    void progressChanged();
    // A conversion ended (not when abandoned).
    void finished(SinglePictureCommand::Outcome outcome);

private:
    // How the task ended: converted 1 when the output was written; cancelled when the work stopped
    // because it was cancelled; failure, the converter's kind (None for a failed write).
    struct Result
    {
        int converted = 0;
        bool cancelled = false;
        DecodeFailure failure = DecodeFailure::None;
    };

    void End(Outcome outcome, DecodeFailure failure);

    COutputStatusBar *m_statusBar;
    MainDialogFields &m_fields;
    SharedFolders &m_folders;
    QThreadPool *m_pool;
    BackgroundTask<Result> m_task;
    // The rows the running task has converted, written by its converter.
    std::shared_ptr<std::atomic<int>> m_rowsDone;
    std::function<void()> m_hold;
    bool m_cancelling = false;
    ConversionPresenter *m_view;
    QString m_pictureName; // as shown
    QString m_outputPath;
};
