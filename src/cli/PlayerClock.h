#pragma once

#include <QtGlobal>
#include <atomic>

// The time a terminal player draws its frames by: the steady clock and a sleep, or, in tests, a
// clock of their own that only records what it is asked.
class PlayerClock
{
public:
    virtual ~PlayerClock() = default;
    // Nanoseconds from any fixed start.
    virtual qint64 Now() = 0;
    // Returns at time (as Now() counts) or at once when it has passed; false as soon as cancel
    // (may be null) turns true.
    virtual bool WaitUntil(qint64 time, const std::atomic_bool *cancel) = 0;
};

// The monotonic clock; a signal ends a wait early, so the cancel flag set by its handler is seen
// at once.
class SteadyClock : public PlayerClock
{
public:
    qint64 Now() override;
    bool WaitUntil(qint64 time, const std::atomic_bool *cancel) override;
};
