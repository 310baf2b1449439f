#include "BatchController.h"

#include <QDeadlineTimer>
#include <QThread>

BatchController::BatchController(BatchWorker::FolderReader sourceFolder,
                                 BatchWorker::FolderReader outputFolder, QObject *parent)
    : QObject(parent), m_sourceFolder(std::move(sourceFolder)), m_outputFolder(std::move(outputFolder)),
      m_threadFactory([](std::function<void()> run) { return QThread::create(std::move(run)); })
{
}

BatchController::~BatchController()
{
    Shutdown();
}

void BatchController::SetThreadFactory(ThreadFactory factory)
{
    m_threadFactory = std::move(factory);
}

void BatchController::SetSourceFolderReader(BatchWorker::FolderReader sourceFolder)
{
    m_sourceFolder = std::move(sourceFolder);
}

void BatchController::SetOutputFolderReader(BatchWorker::FolderReader outputFolder)
{
    m_outputFolder = std::move(outputFolder);
}

bool BatchController::Start(const ConversionSettings &settings)
{
    if (!IsIdle())
        return false;
    BatchRunning = 1;
    const quint64 number = ++m_number;
    auto *worker = new BatchWorker(settings, m_sourceFolder, m_outputFolder, BatchRunning);
    QThread *thread = m_threadFactory([worker] { worker->Run(); });

    // Reports of a worker that is no longer the current one (abandoned) are dropped.
    const auto current = [this, number] { return number == m_number && m_worker != nullptr; };
    connect(
        worker, &BatchWorker::Started, this,
        [this, current] {
            if (current())
                emit Started();
        },
        Qt::QueuedConnection);
    connect(
        worker, &BatchWorker::Converting, this,
        [this, current](const QString &input) {
            if (current())
                emit Converting(input);
        },
        Qt::QueuedConnection);
    connect(
        worker, &BatchWorker::Finished, this,
        [this, current](bool completed, const QString &outputFolder) {
            if (current()) {
                End();
                emit Finished(completed, outputFolder);
            }
        },
        Qt::QueuedConnection);
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);

    m_worker = worker;
    BatchThread = thread;
    m_threads.removeAll(nullptr);
    m_threads.append(thread);
    thread->start();
    if (!thread->isRunning() && !thread->isFinished()) {
        // The thread could not be created: back to idle, nothing started.
        m_threads.removeAll(thread);
        End();
        delete thread;
        delete worker;
        return false;
    }
    return true;
}

void BatchController::Stop()
{
    BatchRunning = 0;
}

void BatchController::Abandon()
{
    if (m_worker != nullptr)
        m_worker->Abandon();
    End();
}

void BatchController::End()
{
    m_worker = nullptr;
    BatchThread = nullptr;
    BatchRunning = 0;
}

bool BatchController::Shutdown(std::chrono::milliseconds timeout)
{
    Abandon();
    const QDeadlineTimer deadline(timeout);
    bool allEnded = true;
    for (const QPointer<QThread> &thread : std::as_const(m_threads)) {
        if (thread && !thread->wait(deadline))
            allEnded = false;
    }
    m_threads.removeAll(nullptr);
    if (allEnded)
        m_threads.clear();
    return allEnded;
}
