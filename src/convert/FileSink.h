#pragma once

#include "OutputSink.h"

#include <vector>

// Writes the output with CR LF line ends to a temporary file beside the target and renames it
// over the target only once everything was written, so the target is never left truncated or
// half-written. Holds a bounded buffer, never the whole output.
class FileSink : public OutputSink
{
public:
    explicit FileSink(const QString &targetPath);
    ~FileSink() override;
    FileSink(const FileSink &) = delete;
    FileSink &operator=(const FileSink &) = delete;

    QByteArray LineEnd() const override { return QByteArrayLiteral("\r\n"); }
    bool Begin(qsizetype expectedBytes) override;
    bool Append(const char *data, qsizetype size) override;
    bool Finish() override;
    void Abort() override;
    QString ErrorString() const override { return m_error; }

private:
    bool Flush();
    bool Replace();
    bool WriteAll(const char *data, size_t size);
    void Fail(const QString &what, int error);

    QByteArray m_target;    // encoded file name
    QByteArray m_temporary; // encoded name of the file being written, empty when none
    int m_fd = -1;
    std::vector<char> m_buffer;
    size_t m_used = 0;
    QString m_error;
};
