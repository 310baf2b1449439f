#pragma once

#include "OutputSink.h"

// Counts the bytes of an output whose length is known only once it is made (terminal lines),
// keeping none of them.
class CountingSink : public OutputSink
{
public:
    explicit CountingSink(const QByteArray &lineEnd) : m_lineEnd(lineEnd) {}

    QByteArray LineEnd() const override { return m_lineEnd; }
    bool Begin(qsizetype) override
    {
        m_bytes = 0;
        return true;
    }
    bool Append(const char *, qsizetype size) override
    {
        m_bytes += size;
        return true;
    }
    bool Finish() override { return true; }
    void Abort() override {}
    qint64 Bytes() const { return m_bytes; }

private:
    QByteArray m_lineEnd;
    qint64 m_bytes = 0;
};
