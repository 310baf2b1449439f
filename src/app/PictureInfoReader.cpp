/*
 * Runs one picture-information read at a time as a BackgroundTask on the given pool. Start
 * abandons any read still running, then runs the read function on a worker with the task's cancel
 * flag, packing path, ok, info and error into a Result. onResult releases the task and emits read.
 */
#include "PictureInfoReader.h"

#include "PictureSource.h"

PictureInfoReader::PictureInfoReader(QThreadPool *pool, QObject *parent)
    : QObject(parent),
      m_read([](const QString &path, PictureInfo &info, const std::atomic_bool *cancel, DecodeError *error) {
          DecodeOptions options;
          options.cancel = cancel;
          return PictureSource::Info(path, info, options, error);
      }),
      m_task(pool)
{
    m_task.onResult = [this](const Result &result) {
        // Idle before the signal: a slot may start the next read.
        m_task.Release();
        emit read(result.path, result.ok, result.info, result.error);
    };
}

void PictureInfoReader::Start(const QString &path)
{
    Cancel();
    m_task.Start([read = m_read, path](QPromise<Result> &promise, const std::atomic_bool *cancel) {
        Result result;
        result.path = path;
        try {
            result.ok = read(path, result.info, cancel, &result.error);
        } catch (const std::bad_alloc &) {
            result.ok = 0;
            result.error = DecodeError::Of(DecodeFailure::OutOfMemory);
        }
        // A read that succeeded after the cancel flag turned true is still reported as cancelled,
        // with ok reset to 0.
        if (cancel->load()) {
            result.ok = 0;
            result.error = DecodeError::Of(DecodeFailure::Cancelled);
        }
        promise.addResult(result);
    });
}
