/*
 * Every started worker gets a nonzero ticket. Relay's handlers compare their ticket with
 * m_currentTicket, so Release and Abandon silence a worker just by zeroing it. Each thread and
 * worker deletes itself once the thread finishes, and m_threads keeps guarded pointers to every
 * thread until Shutdown has waited for it.
 */
#include "WorkerRunner.h"

#include <QDeadlineTimer>

WorkerRunner::WorkerRunner(QObject *parent)
    : QObject(parent),
      m_threadFactory([](std::function<void()> run) { return QThread::create(std::move(run)); })
{
}

WorkerRunner::~WorkerRunner()
{
    Shutdown();
}

void WorkerRunner::SetThreadFactory(ThreadFactory factory)
{
    m_threadFactory = std::move(factory);
}

quint64 WorkerRunner::Ticket(BackgroundWorker *worker)
{
    // Tickets rather than worker addresses tell workers apart: a new worker may be given the
    // address of an abandoned one whose reports are still on their way.
    if (worker->m_ticket == 0)
        worker->m_ticket = ++m_lastTicket;
    return worker->m_ticket;
}

bool WorkerRunner::Start(BackgroundWorker *worker)
{
    if (!IsIdle()) {
        delete worker;
        return false;
    }
    QThread *thread = m_threadFactory([worker] { worker->Run(); });
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);

    m_currentTicket = Ticket(worker);
    m_current = worker;
    m_currentThread = thread;
    // Drops the entries of threads that have already deleted themselves.
    m_threads.removeAll(nullptr);
    m_threads.append(thread);
    thread->start();
    // A thread that neither runs nor has finished right after start() was never created; one that
    // already finished is fine.
    if (!thread->isRunning() && !thread->isFinished()) {
        // The thread could not be created: back to idle, nothing started.
        m_threads.removeAll(thread);
        Release();
        delete thread;
        delete worker;
        return false;
    }
    return true;
}

void WorkerRunner::Release()
{
    m_currentTicket = 0;
    m_current = nullptr;
    m_currentThread = nullptr;
}

void WorkerRunner::Cancel()
{
    if (BackgroundWorker *worker = Current())
        worker->Cancel();
}

void WorkerRunner::Abandon()
{
    Cancel();
    Release();
}

bool WorkerRunner::Shutdown(std::chrono::milliseconds timeout)
{
    Abandon();
    const QDeadlineTimer deadline(timeout);
    bool allEnded = true;
    for (const QPointer<QThread> &thread : std::as_const(m_threads)) {
        if (thread && !thread->wait(deadline))
            allEnded = false;
    }
    m_threads.removeAll(nullptr);
    // Threads still running stay listed, so a later Shutdown waits for them again.
    if (allEnded)
        m_threads.clear();
    return allEnded;
}
