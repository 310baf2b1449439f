/*
 * Reads the monotonic clock in nanoseconds and sleeps until an absolute point on it, checking the
 * cancel flag before each sleep and again once the sleep ends.
 */
#include "PlayerClock.h"

#include <cerrno>
#include <ctime>

qint64 SteadyClock::Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool SteadyClock::WaitUntil(qint64 time, const std::atomic_bool *cancel)
{
    // Splits the nanosecond count into seconds and the remainder: 2500000000 becomes 2 s and
    // 500000000 ns. Because the deadline is absolute, a sleep restarted after a signal keeps the
    // same end.
    const timespec until{time_t(time / 1000000000), long(time % 1000000000)};
    for (;;) {
        if (cancel && cancel->load())
            return false;
        // Interrupted by a signal (EINTR): the flag is looked at again.
        const int result = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
        if (result == 0)
            return !(cancel && cancel->load());
        if (result != EINTR)
            return !(cancel && cancel->load());
    }
}
