/*
 * Sizes and frees the bounded buffer's storage; WriteFully loops because one write may accept
 * fewer bytes than asked.
 */
#include "OutputBuffer.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

void OutputBuffer::Reset(qsizetype expectedBytes)
{
    // Clamped to 4096..BufferBytes: an expectedBytes of 100 gives 4096, and 5 MiB gives 1 MiB.
    m_buffer.resize(std::min(BufferBytes, static_cast<size_t>(std::max<qsizetype>(expectedBytes, 4096))));
    m_used = 0;
}

void OutputBuffer::Release()
{
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_used = 0;
}

int OutputBuffer::WriteFully(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}
