#pragma once

#include <QSemaphore>
#include <QString>
#include <functional>
#include <memory>

// Holds a batch worker at a known point: a folder reader that the worker calls before every entry
// and that waits there until the test releases it. The state is shared with the reader, so a
// worker that outlives the gate finds it open rather than gone.
class EntryGate
{
public:
    explicit EntryGate(const QString &folder) : m_state(std::make_shared<State>())
    {
        m_state->folder = folder;
    }
    ~EntryGate() { Open(); }
    EntryGate(const EntryGate &) = delete;
    EntryGate &operator=(const EntryGate &) = delete;

    std::function<QString()> Reader() const
    {
        return [state = m_state] {
            state->reached.release();
            state->passes.acquire();
            return state->folder;
        };
    }
    // True once a worker waits at the gate (within timeoutMs).
    bool WaitReached(int timeoutMs = 30000) { return m_state->reached.tryAcquire(1, timeoutMs); }
    // Lets one waiting (or the next) worker through.
    void Release() { m_state->passes.release(); }
    // Lets every worker through from now on.
    void Open() { m_state->passes.release(1 << 20); }

private:
    struct State
    {
        QString folder;
        QSemaphore reached;
        QSemaphore passes;
    };
    std::shared_ptr<State> m_state;
};
