#pragma once

#include "BackgroundWorker.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <chrono>
#include <functional>

// Runs one BackgroundWorker at a time on a thread of its own and passes its reports on, queued to
// the runner's thread, while it is the current worker. A worker stops being current when its work
// is over (Release) or when it is abandoned: it is cancelled, the runner is idle at once, and
// whatever it still reports is dropped. The threads of abandoned workers are kept track of until
// they end, so shutting down can wait for every one of them, for a bounded time.
//
//   auto *worker = new SomeWorker(...);
//   runner.Relay(worker, &SomeWorker::Done, [this](int result) { runner.Release(); ... });
//   if (!runner.Start(worker)) ...
class WorkerRunner : public QObject
{
    Q_OBJECT

public:
    // Makes the thread that calls run; tests replace it (a thread that cannot start, say, or one
    // that holds the worker at a known point).
    using ThreadFactory = std::function<QThread *(std::function<void()> run)>;

    explicit WorkerRunner(QObject *parent = nullptr);
    // Abandons the current worker and waits for every worker thread, up to one ShutdownTimeout.
    ~WorkerRunner() override;

    void SetThreadFactory(ThreadFactory factory);

    // Connects a report of worker (before Start) so that handler runs on the runner's thread, and
    // only while worker is the current one.
    template <typename Worker, typename... Args, typename Handler>
    void Relay(Worker *worker, void (Worker::*signal)(Args...), Handler handler)
    {
        connect(
            worker, signal, this,
            [this, ticket = Ticket(worker), handler](Args... args) {
                if (ticket == m_currentTicket)
                    handler(args...);
            },
            Qt::QueuedConnection);
    }

    // Runs worker->Run() on a new thread as the current worker; the runner owns the worker from
    // here on and deletes it once its thread has ended. Only when idle. False (the worker deleted,
    // still idle) when the thread could not start.
    bool Start(BackgroundWorker *worker);
    // The current worker's work is over (its last report came): idle, and its thread ends alone.
    void Release();
    // Cancels the current worker, which stays current and reports how it ended.
    void Cancel();
    // Cancels the current worker and forgets it: idle at once, its reports are dropped.
    void Abandon();
    // Abandons the current worker and waits for every worker thread up to timeout. False when a
    // thread is still running then (work stuck in a read that cannot be interrupted): it is left
    // to end on its own, and the process should exit without waiting for it.
    bool Shutdown(std::chrono::milliseconds timeout = ShutdownTimeout);

    bool IsIdle() const { return m_currentTicket == 0; }
    // The current worker's thread; nullptr when idle.
    QThread *Thread() const { return IsIdle() ? nullptr : m_currentThread.data(); }
    // The current worker; nullptr when idle.
    BackgroundWorker *Current() const { return IsIdle() ? nullptr : m_current.data(); }

    static constexpr std::chrono::milliseconds ShutdownTimeout{1500};

private:
    quint64 Ticket(BackgroundWorker *worker);

    ThreadFactory m_threadFactory;
    quint64 m_lastTicket = 0;
    quint64 m_currentTicket = 0; // 0 when idle
    QPointer<BackgroundWorker> m_current;
    QPointer<QThread> m_currentThread;
    // Every worker thread that may still run, abandoned ones included.
    QList<QPointer<QThread>> m_threads;
};
