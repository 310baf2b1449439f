#pragma once

#include <QObject>
#include <csignal>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (a logout sends it) into the Qt signal terminating on the
// thread that made the watcher, so the window can stop its work and clean up before it ends,
// as the command line does. The signal handler only writes the signal's number into a pipe
// that the window's event loop watches. A second signal ends the process at once, in case the
// clean-up itself hangs. One watcher at a time; the previous handling is restored when it goes.
class TerminationWatcher : public QObject
{
    Q_OBJECT

public:
    explicit TerminationWatcher(QObject *parent = nullptr);
    ~TerminationWatcher() override;
    TerminationWatcher(const TerminationWatcher &) = delete;
    TerminationWatcher &operator=(const TerminationWatcher &) = delete;

    // False when the pipe could not be made: the signals then keep their default action.
    bool IsWatching() const { return m_notifier != nullptr; }

signals:
    void terminating(int signal);

private:
    void OnReadable();

    int m_pipe[2] = {-1, -1};
    struct sigaction m_previous[3] = {};
    QSocketNotifier *m_notifier = nullptr;
};
