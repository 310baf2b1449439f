#pragma once

#include "OutputBuffer.h"
#include "OutputSink.h"

// Writes the output with bare line feeds to an open file descriptor (standard output) through a
// bounded buffer, never holding the whole output. A stream cannot take back what it was given:
// after a failure the bytes written so far stay written, and the caller reports the failure.
class StreamSink : public OutputSink
{
public:
    // fd stays open and owned by the caller; name is what error messages call it.
    StreamSink(int fd, const QString &name);

    QByteArray LineEnd() const override { return QByteArrayLiteral("\n"); }
    bool Begin(qsizetype expectedBytes) override;
    bool Append(const char *data, qsizetype size) override;
    bool Finish() override;
    void Abort() override;
    QString ErrorString() const override { return m_error; }

private:
    bool Flush();
    bool WriteAll(const char *data, size_t size);

    int m_fd;
    QString m_name;
    OutputBuffer m_buffer;
    bool m_open = false;
    QString m_error;
};
