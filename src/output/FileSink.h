#pragma once

#include "OutputBuffer.h"
#include "OutputSink.h"

// Writes the output through a bounded buffer, never holding the whole output: with CR LF line
// ends into a file it creates or replaces, with bare line feeds into anything it writes into (as
// standard output gets them).
//
// A regular file (or a name not taken yet) is replaced atomically: the output is written to an
// anonymous file in the target's folder (O_TMPFILE), which the kernel removes by itself however
// the process ends, and gets a name only once complete; it then takes the target's place in one
// step, so the target is never left truncated or half-written. File systems without anonymous
// files get a hidden ".tavoline-*.part" file instead. Every name is used relative to the folder
// opened once in Begin, so a folder moved meanwhile is still cleaned up.
//
// A character device, FIFO or socket at the target is written straight into, as a shell
// redirection does (so /dev/null stays a device and /dev/full fails with "no space"), and so is
// a symbolic link to one of them (so /dev/stdout works); what such a target was sent before a
// failure stays sent, as nothing there can be rolled back. Any other symbolic link is replaced,
// never followed. A folder or a block device is refused.
class FileSink : public OutputSink
{
public:
    explicit FileSink(const QString &targetPath);
    ~FileSink() override;
    FileSink(const FileSink &) = delete;
    FileSink &operator=(const FileSink &) = delete;

    QByteArray LineEnd() const override { return m_lineEnd; }
    // The line end of output written to targetPath: a line feed for a character device, FIFO or
    // socket, or a link to one or to a file some process holds open (/dev/stdout), which are
    // written into; CR LF for a regular file or a new name, which are replaced.
    static QByteArray LineEndFor(const QString &targetPath);
    // Makes a write past the file size limit (ulimit -f) fail with EFBIG, which the sink reports
    // and cleans up after, instead of ending the process with SIGXFSZ. Once, at start.
    static void CatchFileSizeSignal();
    // Fails at once when a replaced target's file system has less than expectedBytes free.
    bool Begin(qsizetype expectedBytes) override;
    bool Append(const char *data, qsizetype size) override;
    using OutputSink::Append;
    bool Finish() override;
    void Abort() override;
    QString ErrorString() const override { return m_error; }

private:
    bool OpenFolder();
    bool OpenStream(int flags, int expectedType);
    bool ConnectSocket();
    bool CheckFreeSpace(qsizetype expectedBytes);
    bool CreateTemporary();
    bool CreateHidden();
    bool LinkAnonymous(const QByteArray &name);
    bool Publish();
    bool Replace();
    bool Flush();
    bool WriteAll(const char *data, size_t size);
    bool Fail(const QString &what, int error);
    bool Fail(const QString &what, const QString &reason);
    void Close();

    QByteArray m_target; // encoded path as given, for messages
    QByteArray m_lineEnd;
    QByteArray m_name;      // the target's last component, relative to m_folder
    QByteArray m_temporary; // name in m_folder of the hidden file being written, empty when none
    int m_folder = -1;      // the target's folder, opened once per conversion
    int m_fd = -1;
    bool m_anonymous = false; // m_fd is an O_TMPFILE file without a name yet
    bool m_streamed = false;  // m_fd is the target itself: a device, FIFO or socket
    bool m_targetAbsent = false;
    OutputBuffer m_buffer;
    QString m_error;
};
