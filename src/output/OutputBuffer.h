#pragma once

#include <QtGlobal>
#include <cstring>
#include <vector>

// The bounded buffer in front of a sink's file descriptor: small pieces are gathered, large ones
// go to the descriptor directly, so no sink ever holds more than BufferBytes of its output.
class OutputBuffer
{
public:
    static constexpr size_t BufferBytes = size_t(1) << 20;
    // Pieces at least this long are written directly instead of through the buffer.
    static constexpr size_t DirectBytes = BufferBytes / 4;

    // Sized to the output when that is smaller: a small output needs no more than itself.
    void Reset(qsizetype expectedBytes);
    void Release();

    // write(data, size) writes all of it or returns false.
    template <typename Write> bool Append(const char *data, size_t size, Write &&write)
    {
        if (size >= DirectBytes || size > m_buffer.size())
            return Flush(write) && write(data, size);
        if (m_used + size > m_buffer.size() && !Flush(write))
            return false;
        std::memcpy(m_buffer.data() + m_used, data, size);
        m_used += size;
        return true;
    }
    template <typename Write> bool Flush(Write &&write)
    {
        const bool ok = write(m_buffer.data(), m_used);
        m_used = 0;
        return ok;
    }

    // Writes all of data to fd, going on after interruptions: 0, or the errno of the failure.
    static int WriteFully(int fd, const char *data, size_t size);

private:
    std::vector<char> m_buffer;
    size_t m_used = 0;
};
