/*
 * Copies standard input into an unnamed file descriptor, made with O_TMPFILE in the temporary
 * folder or else with memfd_create, and names it through /proc/self/fd. The descriptor stays open
 * until the object is destroyed, so Path is usable only while the object lives. Every failure sets
 * m_error through Fail and returns 0.
 */
#include "StandardInput.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

StandardInput::~StandardInput()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Turns errno into "what: reason", with the system's text lower-cased at its first letter. It
// always returns 0, so callers can return its result directly.
int StandardInput::Fail(const QString &what, int error)
{
    QString reason = QString::fromLocal8Bit(std::strerror(error));
    if (!reason.isEmpty())
        reason[0] = reason.at(0).toLower(); // messages are lower case throughout
    m_error = what + u": "_s + reason;
    return 0;
}

int StandardInput::Capture()
{
    // With standard input closed, the temporary file would take its number and be read as it.
    if (::fcntl(STDIN_FILENO, F_GETFD) < 0)
        return Fail(u"cannot read standard input"_s, errno);
    // On disk in the temporary folder when its file system allows, else in memory.
    m_fd = ::open(QFile::encodeName(QDir::tempPath()).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // O_TMPFILE is refused on file systems that lack it; the memory file then holds the data
    // instead.
    if (m_fd < 0)
        m_fd = ::memfd_create("tavoline-stdin", MFD_CLOEXEC);
    if (m_fd < 0)
        return Fail(u"cannot make a temporary file for standard input"_s, errno);

    // Reads in 64 KiB chunks. A short write is resumed at the first byte not yet written, and
    // EINTR retries either call.
    char buffer[1 << 16];
    qint64 total = 0;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return Fail(u"cannot read standard input"_s, errno);
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(m_fd, buffer + done, size_t(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return Fail(u"cannot keep standard input"_s, errno);
            }
            done += put;
        }
        total += got;
    }
    // Reading nothing is an error, so an empty pipe is reported here rather than handed on to a
    // decoder.
    if (total == 0) {
        m_error = u"standard input is empty"_s;
        return 0;
    }
    return 1;
}

QString StandardInput::Path() const
{
    // With no descriptor (Capture not run, or failed before opening), the path is empty.
    return m_fd < 0 ? QString() : u"/proc/self/fd/%1"_s.arg(m_fd);
}
