/*
 * A read-only QFile used as an unbuffered device: its reads fail with "cancelled" once either
 * watched flag is set, and it records a read that found no bytes left.
 */
#include "InterruptibleFile.h"

InterruptibleFile::InterruptibleFile(const QString &path, const std::atomic_bool *cancel,
                                     const std::atomic_bool *stop)
    : m_file(path), m_cancel(cancel), m_stop(stop)
{
}

bool InterruptibleFile::open(OpenMode mode)
{
    // Any write mode is refused.
    if ((mode & WriteOnly) || !m_file.open(QIODevice::ReadOnly))
        return false;
    // Unbuffered: every read and seek goes straight to the file, whose own buffer suffices.
    return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void InterruptibleFile::close()
{
    QIODevice::close();
    m_file.close();
}

bool InterruptibleFile::seek(qint64 pos)
{
    // Both positions move together: the device's own and the underlying file's.
    return QIODevice::seek(pos) && m_file.seek(pos);
}

bool InterruptibleFile::Interrupted() const
{
    return (m_cancel && m_cancel->load(std::memory_order_relaxed)) ||
           (m_stop && m_stop->load(std::memory_order_relaxed));
}

qint64 InterruptibleFile::readData(char *data, qint64 maxSize)
{
    if (Interrupted()) {
        setErrorString(QStringLiteral("cancelled"));
        return -1;
    }
    const qint64 n = m_file.read(data, maxSize);
    // Only a request for bytes that gets none marks a read past the end; a zero-size request does
    // not.
    if (n == 0 && maxSize > 0)
        m_readPastEnd = true;
    return n;
}
