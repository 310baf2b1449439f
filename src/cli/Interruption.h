#pragma once

#include <atomic>

// Turns SIGINT, SIGTERM and SIGHUP into a cancellation flag, so running conversions stop at the
// next row and remove their temporary files instead of leaving them behind. A second signal
// ends the process at once (the handler is reset after the first). SIGXFSZ is caught and
// ignored, so an output that reaches the file size limit fails like any other write.
class Interruption
{
public:
    static void Install();
    static const std::atomic_bool *Flag();
    // After a stop caused by a signal: dies of that same signal, as shells expect.
    [[noreturn]] static void Die();
};
