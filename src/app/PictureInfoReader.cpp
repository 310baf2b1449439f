#include "PictureInfoReader.h"

#include "PictureSource.h"

PictureInfoReader::PictureInfoReader(QThreadPool *pool, QObject *parent)
    : QObject(parent), m_read([](const QString &path, PictureInfo &info, const std::atomic_bool *cancel) {
          return PictureSource::Info(path, info, true, cancel);
      }),
      m_task(pool)
{
    m_task.onResult = [this](const Result &result) {
        // Idle before the signal: a slot may start the next read.
        m_task.Release();
        emit read(result.path, result.ok, result.info);
    };
}

void PictureInfoReader::Start(const QString &path)
{
    Cancel();
    m_task.Start([read = m_read, path](QPromise<Result> &promise, const std::atomic_bool *cancel) {
        Result result;
        result.path = path;
        try {
            result.ok = read(path, result.info, cancel);
        } catch (const std::bad_alloc &) {
            result.ok = 0;
        }
        if (cancel->load())
            result.ok = 0;
        promise.addResult(result);
    });
}
