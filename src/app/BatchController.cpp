/*
 * Runs a batch as a BatchWorker handed to m_runner, re-emitting the worker's Started, Counted,
 * Converting and finished signals as this object's own. BatchRunning is the worker's keep-going
 * flag: Start raises it, Stop clears it, and End clears it while releasing the runner and
 * BatchThread.
 */
#include "BatchController.h"

BatchController::BatchController(BatchWorker::FolderReader sourceFolder,
                                 BatchWorker::FolderReader outputFolder, QObject *parent)
    : QObject(parent), m_sourceFolder(std::move(sourceFolder)), m_outputFolder(std::move(outputFolder))
{
}

BatchController::~BatchController()
{
    Shutdown();
}

void BatchController::SetThreadFactory(ThreadFactory factory)
{
    m_runner.SetThreadFactory(std::move(factory));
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
    // Raised before the worker is built, since the worker is handed BatchRunning itself as its
    // flag.
    BatchRunning = 1;
    auto *worker = new BatchWorker(settings, m_sourceFolder, m_outputFolder, BatchRunning);
    // Reports of a worker that is no longer the current one (abandoned) are dropped by the runner.
    m_runner.Relay(worker, &BatchWorker::Started, [this] { emit Started(); });
    m_runner.Relay(worker, &BatchWorker::Counted, [this](int entries) { emit Counted(entries); });
    m_runner.Relay(worker, &BatchWorker::Converting,
                   [this](const QString &input) { emit Converting(input); });
    m_runner.Relay(worker, &BatchWorker::finished,
                   [this](bool completed, const QString &outputFolder, const BatchCounts &counts) {
                       // End comes before the signal, so handlers of finished see this batch
                       // already over.
                       End();
                       emit finished(completed, outputFolder, counts);
                   });
    // A start the runner refuses goes through End, so BatchRunning falls back to 0.
    if (!m_runner.Start(worker)) {
        End();
        return false;
    }
    BatchThread = m_runner.Thread();
    return true;
}

void BatchController::Stop()
{
    // Only the flag changes: the worker stays current, and its finished report still arrives
    // through the relay.
    BatchRunning = 0;
}

void BatchController::Abandon()
{
    m_runner.Abandon();
    End();
}

void BatchController::End()
{
    m_runner.Release();
    BatchThread = nullptr;
    BatchRunning = 0;
}

bool BatchController::Shutdown(std::chrono::milliseconds timeout)
{
    // Abandon first, which also clears BatchRunning, so the wait is on a worker whose flag already
    // says stop.
    Abandon();
    return m_runner.Shutdown(timeout);
}
