#pragma once

#include "BatchWorker.h"
#include "ConversionSettings.h"
#include "WorkerRunner.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>

class QThread;

// Owns the background work of a batch: the worker and its thread, run by a WorkerRunner that also
// keeps the threads of abandoned batches. The window never sees a thread; it starts, stops and
// abandons batches here and hears of them through the signals, which come on the controller's
// thread.
//
// States: idle (no worker); running (BatchRunning is 1); stopping (BatchRunning is 0 while the
// worker finishes the picture in progress). Abandoning returns to idle at once: the worker stops
// within a row, removes its temporary file and reports nothing more.
class BatchController : public QObject
{
    Q_OBJECT

public:
    // Makes the thread that calls run; tests replace it (a thread that cannot start, say).
    using ThreadFactory = WorkerRunner::ThreadFactory;

    BatchController(BatchWorker::FolderReader sourceFolder, BatchWorker::FolderReader outputFolder,
                    QObject *parent = nullptr);
    // Abandons the batch and waits for every worker thread, up to one ShutdownTimeout.
    ~BatchController() override;

    void SetThreadFactory(ThreadFactory factory);
    // Replace how later batches read their folders (the output folder is read before every
    // entry), so tests can hold a worker at a known point.
    void SetSourceFolderReader(BatchWorker::FolderReader sourceFolder);
    void SetOutputFolderReader(BatchWorker::FolderReader outputFolder);

    // Starts a batch with the settings; false (and idle) when its thread could not start.
    bool Start(const ConversionSettings &settings);
    // Running to stopping: the batch ends after the picture in progress.
    void Stop();
    // Stopping (or running) to idle at once.
    void Abandon();
    // Abandons the batch and waits for every worker thread up to timeout. False when a thread is
    // still running then (a picture stuck in a read that cannot be interrupted): it is left to end
    // on its own, and the process should exit without waiting for it.
    bool Shutdown(std::chrono::milliseconds timeout = ShutdownTimeout);

    bool IsIdle() const { return BatchThread.load() == nullptr; }
    bool IsStopping() const { return !IsIdle() && BatchRunning.load() == 0; }

    static constexpr std::chrono::milliseconds ShutdownTimeout = WorkerRunner::ShutdownTimeout;

    // The worker's keep-going flag, and the current worker's thread while there is one.
    std::atomic<int> BatchRunning{0};
    std::atomic<QThread *> BatchThread{nullptr};

signals:
    void Started();
    // The number of entries the batch is about to convert.
    void Counted(int entries);
    void Converting(const QString &inputPath);
    // completed is false when the batch was stopped; outputFolder is the output folder at the end;
    // counts tell how its files ended.
    void finished(bool completed, const QString &outputFolder, const BatchCounts &counts);

private:
    void End();

    BatchWorker::FolderReader m_sourceFolder;
    BatchWorker::FolderReader m_outputFolder;
    WorkerRunner m_runner;
};
