#include "PictureInfoReader.h"

#include "PictureSource.h"

#include <QtConcurrent>

PictureInfoReader::PictureInfoReader(QObject *parent)
    : QObject(parent), m_read([](const QString &path, PictureInfo &info, const std::atomic_bool *cancel) {
          return PictureSource::Info(path, info, true, cancel);
      })
{
}

PictureInfoReader::~PictureInfoReader()
{
    Cancel();
}

void PictureInfoReader::Start(const QString &path)
{
    Cancel();
    auto cancel = std::make_shared<std::atomic_bool>(false);
    m_cancel = cancel;
    m_watcher = std::make_unique<QFutureWatcher<Result>>();
    QFutureWatcher<Result> *watcher = m_watcher.get();
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, path] {
        if (m_watcher.get() != watcher)
            return;
        const Result result = watcher->result();
        // Gone before the signal: a slot may start the next read.
        m_watcher.release()->deleteLater();
        m_cancel.reset();
        emit Read(path, result.ok, result.info);
    });
    watcher->setFuture(QtConcurrent::run([read = m_read, path, cancel] {
        Result result;
        try {
            result.ok = read(path, result.info, cancel.get());
        } catch (const std::bad_alloc &) {
            result.ok = 0;
        }
        if (cancel->load())
            result.ok = 0;
        return result;
    }));
}

void PictureInfoReader::Cancel()
{
    if (m_cancel)
        m_cancel->store(true);
    m_cancel.reset();
    // Deleting the watcher drops the cancelled read's result; the task ends on its own.
    m_watcher.reset();
}
