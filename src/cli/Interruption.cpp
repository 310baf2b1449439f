/*
 * A signal handler records which signal came and sets the shared flag; Install registers it for
 * three signals, and Die re-raises the recorded one with its default action restored.
 */
#include "Interruption.h"

#include "FileSink.h"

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

} // namespace

void Interruption::Install()
{
    struct sigaction action = {};
    action.sa_handler = Handle;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    FileSink::CatchFileSizeSignal();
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
    // Reached only if the raised signal did not end the process; 128 plus the signal is the
    // shell's status for it.
    std::_Exit(128 + signal);
}
