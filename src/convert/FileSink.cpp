#include "FileSink.h"

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr size_t BufferBytes = size_t(1) << 20;
// Rows at least this long go to the file directly instead of through the buffer.
constexpr size_t DirectBytes = BufferBytes / 4;
} // namespace

FileSink::FileSink(const QString &targetPath) : m_target(QFile::encodeName(targetPath))
{
}

FileSink::~FileSink()
{
    Abort();
}

void FileSink::Fail(const QString &what, int error)
{
    if (m_error.isEmpty())
        m_error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

bool FileSink::Begin(qsizetype expectedBytes)
{
    Abort();
    m_error.clear();
    const qsizetype slash = m_target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : m_target.left(slash + 1);

    // A short name of its own, so a target name near the file system's limit fails at the
    // rename with the usual error rather than here. 0666 lets the umask decide the permissions.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = folder + ".tavoline-" +
                                QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".part";
        m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            m_temporary = name;
            break;
        }
        if (errno != EEXIST) {
            Fail(QStringLiteral("cannot create %1").arg(QFile::decodeName(m_target)), errno);
            return false;
        }
    }
    if (m_fd < 0) {
        Fail(QStringLiteral("cannot create %1").arg(QFile::decodeName(m_target)), EEXIST);
        return false;
    }
    // A small output needs no more buffer than itself.
    m_buffer.resize(std::min(BufferBytes, static_cast<size_t>(std::max<qsizetype>(expectedBytes, 4096))));
    m_used = 0;
    return true;
}

bool FileSink::WriteAll(const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(QStringLiteral("cannot write %1").arg(QFile::decodeName(m_target)), errno);
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool FileSink::Flush()
{
    const bool ok = WriteAll(m_buffer.data(), m_used);
    m_used = 0;
    return ok;
}

bool FileSink::Append(const char *data, qsizetype size)
{
    if (m_fd < 0)
        return false;
    const auto n = static_cast<size_t>(size);
    if (n >= DirectBytes || n > m_buffer.size())
        return Flush() && WriteAll(data, n);
    if (m_used + n > m_buffer.size() && !Flush())
        return false;
    std::memcpy(m_buffer.data() + m_used, data, n);
    m_used += n;
    return true;
}

bool FileSink::Finish()
{
    if (m_fd < 0)
        return false;
    bool ok = Flush();
    if (::close(m_fd) != 0 && ok) {
        Fail(QStringLiteral("cannot write %1").arg(QFile::decodeName(m_target)), errno);
        ok = false;
    }
    m_fd = -1;
    if (ok && !Replace()) {
        Fail(QStringLiteral("cannot write %1").arg(QFile::decodeName(m_target)), errno);
        ok = false;
    }
    if (ok)
        m_temporary.clear();
    Abort();
    return ok;
}

bool FileSink::Replace()
{
    // Renaming over an existing file makes ext4 write the whole new file out before rename()
    // returns (its guard for editors that do not sync). Exchanging the two names atomically and
    // removing the old file, now under the temporary name, avoids that wait; the target still
    // names a complete file at every moment. Only a regular file is exchanged: anything else at
    // the target is left to rename(), which refuses folders.
    struct stat target
    {
    };
    if (::lstat(m_target.constData(), &target) == 0 && S_ISREG(target.st_mode)) {
        if (::renameat2(AT_FDCWD, m_temporary.constData(), AT_FDCWD, m_target.constData(), RENAME_EXCHANGE) ==
            0) {
            struct stat old
            {
            };
            if (::lstat(m_temporary.constData(), &old) == 0 && S_ISREG(old.st_mode)) {
                ::unlink(m_temporary.constData());
                return true;
            }
            // Something other than a file took the target's place meanwhile: put it back.
            const int error = errno;
            ::renameat2(AT_FDCWD, m_temporary.constData(), AT_FDCWD, m_target.constData(), RENAME_EXCHANGE);
            errno = error ? error : EISDIR;
            return false;
        }
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return false;
        // The file system cannot exchange names: a plain rename still replaces atomically.
    }
    return ::rename(m_temporary.constData(), m_target.constData()) == 0;
}

void FileSink::Abort()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(m_temporary.constData());
        m_temporary.clear();
    }
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_used = 0;
}
