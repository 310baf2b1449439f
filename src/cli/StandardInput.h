#pragma once

#include <QString>

// Keeps what arrives on standard input in an anonymous file (no name on disk, gone when the
// process ends), so that every decoder, which reads pictures by path, can read it by the path
// /proc/self/fd/N. Decoders need to seek, and a pipe cannot.
class StandardInput
{
public:
    StandardInput() = default;
    ~StandardInput();
    StandardInput(const StandardInput &) = delete;
    StandardInput &operator=(const StandardInput &) = delete;

    // Reads standard input to its end into the file; 1 on success, 0 with ErrorString() set.
    int Capture();
    QString Path() const;
    QString ErrorString() const { return m_error; }

private:
    int Fail(const QString &what, int error);

    int m_fd = -1;
    QString m_error;
};
