/*
 * Buffers output bound for a file descriptor. Begin() sizes the buffer; Append() copies small
 * pieces into it and writes large ones directly after flushing. Finish() flushes and frees the
 * buffer. After any write error the sink stays closed, and only the first error's text is kept.
 */
#include "StreamSink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {
constexpr size_t BufferBytes = size_t(1) << 20;
// Pieces at least this long are written directly instead of through the buffer.
constexpr size_t DirectBytes = BufferBytes / 4;
} // namespace

StreamSink::StreamSink(int fd, const QString &name) : m_fd(fd), m_name(name)
{
}

bool StreamSink::Begin(qsizetype expectedBytes)
{
    m_error.clear();
    // Between 4 KiB and 1 MiB: an expected 100 bytes gets 4096, an expected 10 MiB gets 1 MiB.
    m_buffer.resize(std::min(BufferBytes, static_cast<size_t>(std::max<qsizetype>(expectedBytes, 4096))));
    m_used = 0;
    m_open = true;
    return true;
}

bool StreamSink::WriteAll(const char *data, size_t size)
{
    while (size > 0) {
        // write() may take only part of the data, so the loop continues from where it stopped; a
        // call interrupted by a signal (EINTR) is simply repeated.
        const ssize_t n = ::write(m_fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (m_error.isEmpty())
                m_error = QStringLiteral("cannot write to %1: %2")
                              .arg(m_name, QString::fromLocal8Bit(std::strerror(errno)));
            m_open = false;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool StreamSink::Flush()
{
    const bool ok = WriteAll(m_buffer.data(), m_used);
    m_used = 0;
    return ok;
}

bool StreamSink::Append(const char *data, qsizetype size)
{
    if (!m_open)
        return false;
    const auto n = static_cast<size_t>(size);
    // The buffer is flushed before a direct write so bytes reach the descriptor in the order they
    // were appended.
    if (n >= DirectBytes || n > m_buffer.size())
        return Flush() && WriteAll(data, n);
    if (m_used + n > m_buffer.size() && !Flush())
        return false;
    std::memcpy(m_buffer.data() + m_used, data, n);
    m_used += n;
    return true;
}

bool StreamSink::Finish()
{
    const bool ok = m_open && Flush();
    // The buffer's memory is released whether or not the last flush worked.
    Abort();
    return ok;
}

void StreamSink::Abort()
{
    m_open = false;
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_used = 0;
}
