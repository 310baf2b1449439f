#include "FileSink.h"

#include "FileName.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/magic.h>
#include <optional>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QByteArray ProcPath(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

// A short name of its own, so a target name near the file system's limit fails with the usual
// error when the output gets the target's name rather than here.
QByteArray HiddenName()
{
    return ".tavoline-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".part";
}

// Whether following the symbolic link at path passes through one of /proc's links to an open file,
// as /dev/stdout and /dev/fd/N do: such a link names a file some process already opened for
// writing, which the user means to write into, not to replace.
bool ReachesOpenFile(QByteArray path)
{
    for (int hop = 0; hop < 40; ++hop) {
        struct stat link
        {
        };
        if (::lstat(path.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
            return false;
        const qsizetype slash = path.lastIndexOf('/');
        const QByteArray folder = slash < 0    ? QByteArray(".")
                                  : slash == 0 ? QByteArray("/")
                                               : path.left(slash);
        struct statfs fs
        {
        };
        if (::statfs(folder.constData(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC)
            return true;
        char text[PATH_MAX];
        const ssize_t n = ::readlink(path.constData(), text, sizeof text);
        if (n <= 0 || size_t(n) == sizeof text)
            return false;
        const QByteArray target(text, n);
        path = target.startsWith('/') ? target : folder + '/' + target;
    }
    return false;
}

// Keeps a reader that went away (a FIFO's, a socket's) from ending the process with SIGPIPE
// during one write: the write fails with EPIPE instead, and the signal it raised is taken back.
class PipeSignalGuard
{
public:
    PipeSignalGuard()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous);
    }
    ~PipeSignalGuard()
    {
        sigset_t pending;
        sigpending(&pending);
        if (!m_wasPending && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{};
            sigtimedwait(&m_pipe, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    PipeSignalGuard(const PipeSignalGuard &) = delete;
    PipeSignalGuard &operator=(const PipeSignalGuard &) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_previous;
    bool m_wasPending = false;
};

} // namespace

FileSink::FileSink(const QString &targetPath)
    : m_target(FileName::Encode(targetPath)), m_lineEnd(LineEndFor(targetPath))
{
}

QByteArray FileSink::LineEndFor(const QString &targetPath)
{
    const QByteArray path = QFile::encodeName(targetPath);
    struct stat target
    {
    };
    if (::lstat(path.constData(), &target) != 0)
        return QByteArrayLiteral("\r\n"); // a new name: a file is made
    if (S_ISLNK(target.st_mode)) {
        struct stat linked
        {
        };
        if (::stat(path.constData(), &linked) != 0)
            return QByteArrayLiteral("\r\n");
        if (S_ISREG(linked.st_mode))
            return ReachesOpenFile(path) ? QByteArrayLiteral("\n") : QByteArrayLiteral("\r\n");
        target = linked;
    }
    if (S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode) || S_ISSOCK(target.st_mode))
        return QByteArrayLiteral("\n");
    return QByteArrayLiteral("\r\n");
}

FileSink::~FileSink()
{
    Abort();
}

bool FileSink::Fail(const QString &what, int error)
{
    return Fail(what, QString::fromLocal8Bit(std::strerror(error)));
}

bool FileSink::Fail(const QString &what, const QString &reason)
{
    if (m_error.isEmpty())
        m_error = what.arg(FileName::Decode(m_target)) + QStringLiteral(": ") + reason;
    return false;
}

bool FileSink::Begin(qsizetype expectedBytes)
{
    Abort();
    m_error.clear();
    if (!OpenFolder())
        return false;

    struct stat target
    {
    };
    bool openFile = false; // a regular file reached through /proc: another process's open output
    m_targetAbsent = false;
    if (::fstatat(m_folder, m_name.constData(), &target, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            Fail(QStringLiteral("cannot create %1"), errno);
            Close();
            return false;
        }
        m_targetAbsent = true;
    } else if (S_ISLNK(target.st_mode)) {
        // A link is replaced, never followed, unless it leads to something that is written
        // into rather than replaced.
        struct stat linked
        {
        };
        if (::fstatat(m_folder, m_name.constData(), &linked, 0) == 0) {
            if (S_ISCHR(linked.st_mode) || S_ISFIFO(linked.st_mode) || S_ISSOCK(linked.st_mode) ||
                S_ISBLK(linked.st_mode))
                target = linked;
            else if (S_ISREG(linked.st_mode) && ReachesOpenFile(m_target))
                openFile = true;
        }
    }

    bool ok = true;
    switch (target.st_mode & S_IFMT) {
    case S_IFCHR:
    case S_IFIFO:
        ok = OpenStream(0, int(target.st_mode & S_IFMT));
        break;
    case S_IFLNK:
        // A file some process holds open is appended to rather than truncated: opened with > it
        // is empty anyway, opened with >> it keeps what it had. Any other link is replaced.
        ok = openFile ? OpenStream(O_APPEND, S_IFREG) : CheckFreeSpace(expectedBytes) && CreateTemporary();
        break;
    case S_IFSOCK:
        ok = ConnectSocket();
        break;
    case S_IFBLK:
        ok = Fail(QStringLiteral("cannot write %1"),
                  QStringLiteral("a block device; a picture is never written over a disk"));
        break;
    case S_IFDIR:
        ok = Fail(QStringLiteral("cannot write %1"), EISDIR);
        break;
    default: // a regular file or a name not taken yet
        ok = CheckFreeSpace(expectedBytes) && CreateTemporary();
        break;
    }
    if (!ok) {
        Close();
        return false;
    }
    m_buffer.Reset(expectedBytes);
    return true;
}

bool FileSink::OpenFolder()
{
    const qsizetype slash = m_target.lastIndexOf('/');
    m_name = m_target.mid(slash + 1);
    if (m_name.isEmpty() || m_name == "." || m_name == "..")
        return Fail(QStringLiteral("cannot write %1"), m_target.isEmpty() ? ENOENT : EISDIR);
    const QByteArray folder = slash < 0    ? QByteArray(".")
                              : slash == 0 ? QByteArray("/")
                                           : m_target.left(slash);
    m_folder = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0)
        return Fail(QStringLiteral("cannot create %1"), errno);
    return true;
}

bool FileSink::OpenStream(int flags, int expectedType)
{
    // Opening a FIFO that nobody reads would wait for a reader for ever; without blocking it
    // fails at once with ENXIO instead.
    m_fd = ::openat(m_folder, m_name.constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | flags);
    if (m_fd < 0) {
        if (errno == ENXIO && expectedType == S_IFIFO)
            return Fail(QStringLiteral("cannot write %1"), QStringLiteral("a FIFO that no process reads"));
        return Fail(QStringLiteral("cannot write %1"), errno);
    }
    struct stat opened
    {
    };
    if (::fstat(m_fd, &opened) != 0 || int(opened.st_mode & S_IFMT) != expectedType)
        return Fail(QStringLiteral("cannot write %1"), QStringLiteral("replaced while being opened"));
    const int status = ::fcntl(m_fd, F_GETFL);
    if (status < 0 || ::fcntl(m_fd, F_SETFL, status & ~O_NONBLOCK) != 0)
        return Fail(QStringLiteral("cannot write %1"), errno);
    m_streamed = true;
    return true;
}

bool FileSink::ConnectSocket()
{
    // Connected through /proc, so the socket's path may be longer than an address holds.
    const int path = ::openat(m_folder, m_name.constData(), O_PATH | O_CLOEXEC);
    if (path < 0)
        return Fail(QStringLiteral("cannot write %1"), errno);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = ProcPath(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()) + 1);
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected =
        m_fd >= 0 && ::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    const int error = errno;
    ::close(path);
    if (!connected)
        return Fail(QStringLiteral("cannot write %1"), error);
    m_streamed = true;
    return true;
}

bool FileSink::CheckFreeSpace(qsizetype expectedBytes)
{
    // f_bavail rather than f_bfree: the blocks reserved for root are there to keep the system
    // running when a disk fills up, not for a picture, even one converted by root.
    struct statvfs fs
    {
    };
    if (expectedBytes <= 0 || ::fstatvfs(m_folder, &fs) != 0 || fs.f_blocks == 0)
        return true; // a file system that reports no size has nothing to check against
    unsigned long long available = 0;
    if (__builtin_mul_overflow(static_cast<unsigned long long>(fs.f_bavail), fs.f_frsize, &available))
        return true;
    if (static_cast<unsigned long long>(expectedBytes) <= available)
        return true;
    return Fail(QStringLiteral("cannot write %1"),
                QStringLiteral("needs %1 bytes, %2 free").arg(expectedBytes).arg(available));
}

bool FileSink::CreateTemporary()
{
    // 0666 lets the umask decide the permissions, as for any new file.
    m_fd = ::openat(m_folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (m_fd >= 0) {
        m_anonymous = true;
        return true;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return Fail(QStringLiteral("cannot create %1"), errno);
    return CreateHidden();
}

bool FileSink::CreateHidden()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = HiddenName();
        m_fd = ::openat(m_folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            m_temporary = name;
            return true;
        }
        if (errno != EEXIST)
            return Fail(QStringLiteral("cannot create %1"), errno);
    }
    return Fail(QStringLiteral("cannot create %1"), EEXIST);
}

bool FileSink::LinkAnonymous(const QByteArray &name)
{
    if (::linkat(AT_FDCWD, ProcPath(m_fd).constData(), m_folder, name.constData(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    const int error = errno;
    if (error != ENOENT)
        return false;
    // Without /proc, a file can still be linked by its descriptor, given CAP_DAC_READ_SEARCH.
    if (::linkat(m_fd, "", m_folder, name.constData(), AT_EMPTY_PATH) == 0)
        return true;
    errno = error;
    return false;
}

bool FileSink::Publish()
{
    if (!m_anonymous)
        return true;
    // A name not taken yet is given to the complete file directly.
    if (m_targetAbsent && LinkAnonymous(m_name)) {
        m_anonymous = false;
        return true;
    }
    if (m_targetAbsent && errno != EEXIST)
        return false;
    // The target exists: a hidden name first, which Replace then exchanges with it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = HiddenName();
        if (LinkAnonymous(name)) {
            m_temporary = name;
            m_anonymous = false;
            m_targetAbsent = false;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

bool FileSink::Replace()
{
    // Renaming over an existing file makes ext4 write the whole new file out before rename()
    // returns (its guard for editors that do not sync). Exchanging the two names atomically and
    // removing the old file, now under the temporary name, avoids that wait; the target still
    // names a complete file at every moment. Only a regular file is exchanged: anything else at
    // the target is left to rename(), which refuses folders.
    const char *temporary = m_temporary.constData();
    const char *target = m_name.constData();
    struct stat existing
    {
    };
    if (::fstatat(m_folder, target, &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(existing.st_mode)) {
        if (::renameat2(m_folder, temporary, m_folder, target, RENAME_EXCHANGE) == 0) {
            struct stat old
            {
            };
            if (::fstatat(m_folder, temporary, &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)) {
                ::unlinkat(m_folder, temporary, 0);
                return true;
            }
            // Something other than a file took the target's place meanwhile: put it back.
            const int error = errno;
            ::renameat2(m_folder, temporary, m_folder, target, RENAME_EXCHANGE);
            errno = error ? error : EISDIR;
            return false;
        }
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return false;
        // The file system cannot exchange names: a plain rename still replaces atomically.
    }
    return ::renameat(m_folder, temporary, m_folder, target) == 0;
}

bool FileSink::WriteAll(const char *data, size_t size)
{
    std::optional<PipeSignalGuard> guard;
    if (m_streamed)
        guard.emplace();
    const int error = OutputBuffer::WriteFully(m_fd, data, size);
    return error == 0 || Fail(QStringLiteral("cannot write %1"), error);
}

bool FileSink::Flush()
{
    return m_buffer.Flush([this](const char *data, size_t size) { return WriteAll(data, size); });
}

bool FileSink::Append(const char *data, qsizetype size)
{
    if (m_fd < 0)
        return false;
    return m_buffer.Append(data, static_cast<size_t>(size),
                           [this](const char *bytes, size_t count) { return WriteAll(bytes, count); });
}

bool FileSink::Finish()
{
    if (m_fd < 0)
        return false;
    bool ok = Flush();
    const bool anonymous = m_anonymous;
    if (ok && !Publish())
        ok = Fail(QStringLiteral("cannot write %1"), errno);
    const bool direct = ok && anonymous && m_temporary.isEmpty(); // Publish gave the target's name
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && ok) {
        ok = Fail(QStringLiteral("cannot write %1"), errno);
        if (direct)
            ::unlinkat(m_folder, m_name.constData(), 0);
    }
    if (ok && !m_temporary.isEmpty() && !Replace())
        ok = Fail(QStringLiteral("cannot write %1"), errno);
    if (ok)
        m_temporary.clear();
    Abort();
    return ok;
}

void FileSink::Abort()
{
    // A device, FIFO or socket keeps what it was sent: there is nothing to take back.
    Close();
    m_buffer.Release();
}

void FileSink::Close()
{
    // An anonymous file disappears with its last descriptor; a hidden one is removed by name in
    // the folder opened at the start, wherever that folder is now.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlinkat(m_folder, m_temporary.constData(), 0);
        m_temporary.clear();
    }
    if (m_folder >= 0) {
        ::close(m_folder);
        m_folder = -1;
    }
    m_anonymous = false;
    m_streamed = false;
    m_targetAbsent = false;
}

namespace {
// A handler that does nothing, rather than SIG_IGN, so that programs started from here still get
// the default action.
void IgnoreFileSizeSignal(int)
{
}
} // namespace

void FileSink::CatchFileSizeSignal()
{
    struct sigaction action = {};
    action.sa_handler = IgnoreFileSizeSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGXFSZ, &action, nullptr);
}
