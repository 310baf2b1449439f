#pragma once

#include "BackgroundTask.h"
#include "DecodeError.h"
#include "PictureInfo.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>

class QThreadPool;

// Reads a picture's information as a task on the window's pool, so the window never waits for a
// picture: a header read from a slow disk, or a reader that must decode the whole picture to tell
// its size. One read at a time: starting another abandons the one in progress, whose result is
// dropped.
class PictureInfoReader : public QObject
{
    Q_OBJECT

public:
    // Reads path's information; stops early (0) once the flag turns true. On failure error, when
    // given, tells why.
    using ReadFunction = std::function<int(const QString &path, PictureInfo &info,
                                           const std::atomic_bool *cancel, DecodeError *error)>;

    explicit PictureInfoReader(QThreadPool *pool, QObject *parent = nullptr);

    // Replaces PictureSource::Info, for tests that hold a read at a known point.
    void SetReadFunction(ReadFunction read) { m_read = std::move(read); }
    void Start(const QString &path);
    // Cancels the read in progress; nothing is reported for it.
    void Cancel() { m_task.Abandon(); }
    bool IsReading() const { return !m_task.IsIdle(); }

signals:
    // The read of path ended: ok 1 with info filled, or 0 when it is not a picture, with error
    // telling why (cancelled when the read was stopped).
    void read(const QString &path, int ok, const PictureInfo &info, const DecodeError &error);

private:
    struct Result
    {
        QString path;
        int ok = 0;
        PictureInfo info;
        DecodeError error;
    };

    ReadFunction m_read;
    BackgroundTask<Result> m_task;
};
