#pragma once

#include <QFile>
#include <QIODevice>
#include <atomic>

// A read-only file whose reads fail once a watched flag turns true, so a decoder that reads as
// it decodes (Qt's image readers) gives up soon after a conversion is abandoned.
class InterruptibleFile : public QIODevice
{
public:
    // Either flag may be null.
    InterruptibleFile(const QString &path, const std::atomic_bool *cancel, const std::atomic_bool *stop);

    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_file.size(); }
    bool seek(qint64 pos) override;
    // True once a read asked for bytes at the file's end and got none: the reader wanted more
    // than the file holds.
    bool ReadPastEnd() const { return m_readPastEnd; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    bool Interrupted() const;

    QFile m_file;
    const std::atomic_bool *m_cancel;
    const std::atomic_bool *m_stop;
    bool m_readPastEnd = false;
};
