#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent>
#include <atomic>
#include <functional>
#include <memory>

// The window's one way to run work off its thread: one task at a time, a function run by
// QtConcurrent on the window's own pool, reporting through its QPromise<T> (results in order, and a
// progress value), heard through a QFutureWatcher on the thread that started it.
//
// Abandon() cancels the future, which the function sees on its promise (isCanceled); the
// converters it runs poll a flag instead, which follows the promise. The watcher goes with it:
// the task is idle at once, and whatever the abandoned function still reports is dropped, so a new
// task never hears an old one. Cancel() only raises the flag: the function stops within a row and
// still reports how it ended (a cancelled promise would drop that report). The pool's owner waits for every
// task, abandoned ones too, for a bounded time.
//
//   BackgroundTask<int> task(&pool);
//   task.onResult = [](const int &result) { ... };
//   task.Start([](QPromise<int> &promise, const std::atomic_bool *cancel) { promise.addResult(...); });
template <typename T> class BackgroundTask
{
public:
    using Function = std::function<void(QPromise<T> &promise, const std::atomic_bool *cancel)>;

    explicit BackgroundTask(QThreadPool *pool) : m_pool(pool) {}
    ~BackgroundTask() { Abandon(); }
    BackgroundTask(const BackgroundTask &) = delete;
    BackgroundTask &operator=(const BackgroundTask &) = delete;

    // Called on the starting thread while the task is current: every result, in order; then, once
    // the function has returned and the task is idle, onFinished.
    std::function<void(const T &result)> onResult;
    std::function<void()> onFinished;

    // Runs function as the current task; false when one runs already.
    bool Start(Function function)
    {
        if (!IsIdle())
            return false;
        auto cancel = std::make_shared<std::atomic_bool>(false);
        m_cancel = cancel;
        m_watcher = std::make_unique<QFutureWatcher<T>>();
        QFutureWatcher<T> *watcher = m_watcher.get();
        QObject::connect(watcher, &QFutureWatcherBase::resultsReadyAt, watcher,
                         [this, watcher](int begin, int end) {
                             for (int i = begin; i < end && m_watcher.get() == watcher; ++i) {
                                 if (onResult)
                                     onResult(watcher->resultAt(i));
                             }
                         });
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [this, watcher] {
            if (m_watcher.get() != watcher)
                return;
            // Idle before the handler, which may start the next task.
            Release();
            if (onFinished)
                onFinished();
        });
        // The flag is the function's: an abandoned function may outlive this object.
        watcher->setFuture(
            QtConcurrent::run(m_pool, [function = std::move(function), cancel](QPromise<T> &promise) {
                function(promise, cancel.get());
            }));
        return true;
    }

    // The function stops soon and reports how it ended.
    void Cancel()
    {
        if (m_cancel)
            m_cancel->store(true);
    }
    // Cancelled and forgotten: idle at once, and nothing more is heard of it.
    void Abandon()
    {
        if (!m_watcher)
            return;
        m_cancel->store(true);
        m_watcher->future().cancel();
        Release();
    }
    // Forgotten, its work over (its last result came): idle at once, and the function ends alone.
    void Release()
    {
        if (!m_watcher)
            return;
        // Later, not now: this may run inside one of the watcher's own signals.
        m_watcher->disconnect();
        m_watcher.release()->deleteLater();
        m_cancel.reset();
    }

    bool IsIdle() const { return m_watcher == nullptr; }
    // The current task's progress value (0 when idle).
    int ProgressValue() const { return m_watcher ? m_watcher->future().progressValue() : 0; }
    int ProgressMaximum() const { return m_watcher ? m_watcher->future().progressMaximum() : 0; }

private:
    QThreadPool *m_pool;
    std::unique_ptr<QFutureWatcher<T>> m_watcher;
    std::shared_ptr<std::atomic_bool> m_cancel;
};
