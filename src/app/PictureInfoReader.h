#pragma once

#include "PictureInfo.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

// Reads a picture's information on a pool thread, so the window never waits for a picture: a
// header read from a slow disk, or a reader that must decode the whole picture to tell its size.
// One read at a time: starting another cancels the one in progress, whose result is dropped.
class PictureInfoReader : public QObject
{
    Q_OBJECT

public:
    // Reads path's information; stops early (0) once the flag turns true.
    using ReadFunction =
        std::function<int(const QString &path, PictureInfo &info, const std::atomic_bool *cancel)>;

    explicit PictureInfoReader(QObject *parent = nullptr);
    ~PictureInfoReader() override;

    // Replaces PictureSource::Info, for tests that hold a read at a known point.
    void SetReadFunction(ReadFunction read) { m_read = std::move(read); }
    void Start(const QString &path);
    // Cancels the read in progress; nothing is reported for it.
    void Cancel();
    bool IsReading() const { return m_watcher != nullptr; }

signals:
    // The read of path ended: ok 1 with info filled, or 0 when it is not a picture.
    void Read(const QString &path, int ok, const PictureInfo &info);

private:
    struct Result
    {
        int ok = 0;
        PictureInfo info;
    };

    ReadFunction m_read;
    std::shared_ptr<std::atomic_bool> m_cancel;
    std::unique_ptr<QFutureWatcher<Result>> m_watcher;
};
