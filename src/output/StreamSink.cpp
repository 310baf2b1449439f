/*
 * Feeds a caller-owned descriptor through OutputBuffer: Begin sizes the buffer and opens the sink,
 * Append gathers small pieces or writes large ones directly, and Finish flushes the rest and
 * releases the buffer. The first write failure closes the sink and records its message.
 */
#include "StreamSink.h"

#include <cstring>

StreamSink::StreamSink(int fd, const QString &name) : m_fd(fd), m_name(name)
{
}

bool StreamSink::Begin(qsizetype expectedBytes)
{
    m_error.clear();
    m_buffer.Reset(expectedBytes);
    m_open = true;
    return true;
}

bool StreamSink::WriteAll(const char *data, size_t size)
{
    const int error = OutputBuffer::WriteFully(m_fd, data, size);
    if (error == 0)
        return true;
    if (m_error.isEmpty())
        m_error = QStringLiteral("cannot write to %1: %2")
                      .arg(m_name, QString::fromLocal8Bit(std::strerror(error)));
    m_open = false;
    return false;
}

bool StreamSink::Flush()
{
    return m_buffer.Flush([this](const char *data, size_t size) { return WriteAll(data, size); });
}

bool StreamSink::Append(const char *data, qsizetype size)
{
    if (!m_open)
        return false;
    return m_buffer.Append(data, static_cast<size_t>(size),
                           [this](const char *bytes, size_t count) { return WriteAll(bytes, count); });
}

bool StreamSink::Finish()
{
    // A sink closed by a failure, or never begun, fails here without writing; either way, Abort
    // releases the buffer.
    const bool ok = m_open && Flush();
    Abort();
    return ok;
}

void StreamSink::Abort()
{
    m_open = false;
    m_buffer.Release();
}
