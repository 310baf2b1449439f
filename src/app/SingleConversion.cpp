#include "SingleConversion.h"

#include "ConversionWorker.h"
#include "PictureInfo.h"
#include "PictureSource.h"

SingleConversion::SingleConversion(QObject *parent) : QObject(parent)
{
}

void SingleConversion::SetThreadFactory(WorkerRunner::ThreadFactory factory)
{
    m_runner.SetThreadFactory(std::move(factory));
}

bool SingleConversion::Start(const ConversionSettings &settings, const QString &picturePath,
                             const QString &outputPath)
{
    if (!IsIdle())
        return false;
    // The header alone, as for the window's information line; the progress counts output rows.
    PictureInfo info;
    m_rows = PictureSource::Info(picturePath, info)
                 ? settings.OutputSizeFor(QSize(int(info.width), int(info.height))).height()
                 : 0;
    m_cancelling = false;

    auto *worker = new ConversionWorker(settings, picturePath, outputPath);
    m_runner.Relay(worker, &ConversionWorker::Finished, [this](int converted, bool cancelled) {
        m_runner.Release();
        emit Finished(converted ? Converted : cancelled ? Cancelled : Failed);
    });
    return m_runner.Start(worker);
}

void SingleConversion::Cancel()
{
    if (IsIdle())
        return;
    m_cancelling = true;
    m_runner.Cancel();
}

bool SingleConversion::Shutdown(std::chrono::milliseconds timeout)
{
    return m_runner.Shutdown(timeout);
}

int SingleConversion::RowsDone() const
{
    const auto *worker = qobject_cast<const ConversionWorker *>(m_runner.Current());
    return worker ? worker->RowsDone() : 0;
}
