/*
 * Wraps a WorkerRunner for one conversion at a time. Start builds a ConversionWorker, relays its
 * finished report to this object's thread and maps it to an Outcome; a nonzero converted count
 * wins over cancelled. Cancel only flags and forwards. Progress is read from the runner's current
 * worker, which is null when idle, so both counts are then 0.
 */
#include "SingleConversion.h"

#include "ConversionWorker.h"

SingleConversion::SingleConversion(QObject *parent) : QObject(parent)
{
}

void SingleConversion::SetThreadFactory(WorkerRunner::ThreadFactory factory)
{
    m_runner.SetThreadFactory(std::move(factory));
}

bool SingleConversion::Start(const ConversionSettings &settings, const QString &picturePath,
                             const QString &outputPath)
{
    if (!IsIdle())
        return false;
    // Reset on every start, so IsCancelling is false for the new conversion even when the previous
    // one was cancelled.
    m_cancelling = false;

    auto *worker = new ConversionWorker(settings, picturePath, outputPath);
    m_runner.Relay(worker, &ConversionWorker::finished,
                   [this](int converted, bool cancelled, DecodeFailure failure) {
                       // Released before emitting, so a handler of finished already sees IsIdle
                       // and can Start again.
                       m_runner.Release();
                       emit finished(converted ? Converted : cancelled ? Cancelled : Failed, failure);
                   });
    return m_runner.Start(worker);
}

void SingleConversion::Cancel()
{
    if (IsIdle())
        return;
    m_cancelling = true;
    m_runner.Cancel();
}

bool SingleConversion::Shutdown(std::chrono::milliseconds timeout)
{
    return m_runner.Shutdown(timeout);
}

int SingleConversion::RowsDone() const
{
    const auto *worker = qobject_cast<const ConversionWorker *>(m_runner.Current());
    return worker ? worker->RowsDone() : 0;
}

int SingleConversion::Rows() const
{
    const auto *worker = qobject_cast<const ConversionWorker *>(m_runner.Current());
    return worker ? worker->Rows() : 0;
}
