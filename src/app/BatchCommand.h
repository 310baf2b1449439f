#pragma once

#include "BackgroundTask.h"
#include "BatchCounts.h"
#include "BatchReport.h"
#include "BatchWorker.h"
#include "ConversionSettings.h"
#include "MainDialogControls.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>

class BatchPresenter;
class COutputStatusBar;
class MainDialogFields;
class QThreadPool;
class SharedFolders;

// The window's batch button: one button that starts a batch over the source folder, stops a
// running one after the picture in progress, and abandons a stopping one at once. A completed batch
// makes its output folder the last output; a running or stopped one leaves none.
//
// The batch runs as a task on the window's pool (BatchThread), its function a BatchWorker. States:
// idle (no task); running (BatchRunning is 1); stopping (BatchRunning is 0 while the worker
// finishes the picture in progress). Abandoning returns to idle at once: the worker stops within a
// row, removes its temporary file and is heard of no more.
class BatchCommand : public QObject
{
    Q_OBJECT

public:
    BatchCommand(const MainDialogControls &ui, MainDialogFields &fields, SharedFolders &folders,
                 QThreadPool *pool, QObject *parent = nullptr);

    // The batch button.
    void Run();

    // Starts a batch with the settings; false when one runs already.
    bool Start(const ConversionSettings &settings);
    // Running to stopping: the batch ends after the picture in progress.
    void Stop();
    // Stopping (or running) to idle at once; the window reports nothing of it.
    void Abandon();
    // Abandons the batch and waits for every task of the pool up to timeout. False when one still
    // runs then (a picture stuck in a read that cannot be interrupted).
    bool Shutdown(std::chrono::milliseconds timeout);

    bool IsIdle() const { return BatchThread.IsIdle(); }
    bool IsStopping() const { return !IsIdle() && BatchRunning.load() == 0; }
    // Shows the batch's progress; false when it shows none.
    bool ShowProgress();

    // Replace how later batches read their folders (the output folder is read before every
    // entry), so tests can hold a worker at a known point.
    void SetSourceFolderReader(BatchWorker::FolderReader sourceFolder);
    void SetOutputFolderReader(BatchWorker::FolderReader outputFolder);

    // The status text of a completed batch: "批量转换完毕!" when every file converted, else that
    // text with the counts.
    static QString EndText(const BatchCounts &counts);

    // The worker's keep-going flag, and its task while there is one.
    std::atomic<int> BatchRunning{0};
    BackgroundTask<BatchReport> BatchThread;

signals:
    // The last output changed.
    void outputChanged();
    void progressChanged();
    // A batch ended, completed or stopped (not when abandoned).
    void finished();

private:
    void Report(const BatchReport &report);
    void End(bool completed, const QString &outputFolder, const BatchCounts &counts = {});

    COutputStatusBar *m_statusBar;
    MainDialogFields &m_fields;
    SharedFolders &m_folders;
    QThreadPool *m_pool;
    BatchWorker::FolderReader m_sourceFolder;
    BatchWorker::FolderReader m_outputFolder;
    BatchPresenter *m_view;
};
