#pragma once

#include <QObject>
#include <atomic>

// A piece of work that WorkerRunner runs once on a thread of its own. It reports only through
// signals, which reach the runner queued, and never waits for the thread that started it, so that
// thread can always cancel it and wait for it.
class BackgroundWorker : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The work itself, on the worker's thread.
    virtual void Run() = 0;

    // Asks the work to stop soon: a conversion in progress stops within a row and writes nothing.
    void Cancel() { m_cancelled = true; }
    bool IsCancelled() const { return m_cancelled.load(); }

protected:
    // The cancellation flag, for the converters the work runs (CPictureConverter::SetCancelFlag).
    const std::atomic_bool *CancelFlag() const { return &m_cancelled; }

private:
    friend class WorkerRunner;
    quint64 m_ticket = 0; // which start of the runner this worker belongs to; runner's thread only
    std::atomic_bool m_cancelled{false};
};
