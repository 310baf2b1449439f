#include "TerminationWatcher.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace {

constexpr int Watched[] = {SIGTERM, SIGINT, SIGHUP};

// A signal handler can only reach static storage: the pipe's write end, set while a watcher lives.
std::atomic_int g_writeEnd{-1};

void Handle(int signal)
{
    const int saved = errno;
    const int fd = g_writeEnd.load();
    if (fd >= 0) {
        const auto number = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t n = ::write(fd, &number, 1);
    }
    errno = saved;
}

} // namespace

TerminationWatcher::TerminationWatcher(QObject *parent) : QObject(parent)
{
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_pipe[0] = m_pipe[1] = -1;
        return;
    }
    g_writeEnd.store(m_pipe[1]);
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationWatcher::OnReadable);

    static_assert(std::size(Watched) == std::size(decltype(m_previous){}));
    struct sigaction action = {};
    action.sa_handler = Handle;
    // SA_RESTART: the other threads' system calls carry on; only the event loop hears of it.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(Watched); ++i)
        sigaction(Watched[i], &action, &m_previous[i]);
}

TerminationWatcher::~TerminationWatcher()
{
    if (m_notifier == nullptr)
        return;
    for (size_t i = 0; i < std::size(Watched); ++i)
        sigaction(Watched[i], &m_previous[i], nullptr);
    g_writeEnd.store(-1);
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void TerminationWatcher::OnReadable()
{
    // Several signals may have come at once: the first one is the one reported.
    unsigned char first = 0;
    unsigned char number = 0;
    while (::read(m_pipe[0], &number, 1) == 1) {
        if (first == 0)
            first = number;
    }
    if (first != 0)
        emit terminating(first);
}
