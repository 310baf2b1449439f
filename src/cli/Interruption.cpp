#include "Interruption.h"

#include <csignal>
#include <cstdlib>

namespace {

// Signal handlers can only reach static storage; these two are written by the handler alone.
std::atomic_bool g_interrupted{false};
volatile std::sig_atomic_t g_signal = 0;

void Handle(int signal)
{
    g_signal = signal;
    g_interrupted.store(true);
}

// Writing past the file size limit then fails with EFBIG, an ordinary write error the converter
// reports and cleans up after, instead of ending the process with temporary files left behind.
void IgnoreFileSize(int)
{
}

} // namespace

void Interruption::Install()
{
    struct sigaction action = {};
    action.sa_handler = Handle;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);

    action.sa_handler = IgnoreFileSize;
    action.sa_flags = SA_RESTART;
    sigaction(SIGXFSZ, &action, nullptr);
}

const std::atomic_bool *Interruption::Flag()
{
    return &g_interrupted;
}

void Interruption::Die()
{
    const int signal = g_signal != 0 ? int(g_signal) : SIGINT;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}
