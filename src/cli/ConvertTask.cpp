#include "ConvertTask.h"

#include "CPictureConverter.h"
#include "FileName.h"
#include "PictureSource.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

using namespace Qt::StringLiterals;

ConvertTask::ConvertTask(qsizetype index, const ConvertJob &job, const ConvertOptions &options,
                         const std::atomic_bool *cancel, std::function<void(const ConvertResult &)> done,
                         std::atomic<int> *rowsDone)
    : m_index(index), m_job(job), m_options(options), m_cancel(cancel), m_done(std::move(done)),
      m_rowsDone(rowsDone)
{
}

void ConvertTask::run()
{
    m_done(Convert(m_index, m_job, m_options, m_cancel, m_rowsDone));
}

QString ConvertTask::SizeNote(const ConvertOptions &options, QSize pictureSize)
{
    if (!options.size.KeptAtPicture(pictureSize))
        return {};
    return u"kept at the picture's %1 x %2; --upscale enlarges"_s.arg(pictureSize.width())
        .arg(pictureSize.height());
}

ConvertResult ConvertTask::Convert(qsizetype index, const ConvertJob &job, const ConvertOptions &options,
                                   const std::atomic_bool *cancel, std::atomic<int> *rowsDone)
{
    ConvertResult result;
    result.index = index;
    if (cancel && cancel->load()) {
        result.status = ConvertResult::Cancelled;
        return result;
    }
    if (!job.refusal.isEmpty()) {
        result.reason = job.refusal;
        return result;
    }

    CPictureConverter converter;
    converter.SetCancelFlag(cancel);
    converter.SetProgressCounter(rowsDone);
    QSize pictureSize;
    if (!Prepare(converter, job, options, pictureSize, cancel)) {
        if (cancel && cancel->load()) {
            result.status = ConvertResult::Cancelled;
        } else if (!FileName::Exists(job.SourcePath())) {
            result.reason = u"no such file"_s;
        } else {
            // Folders hold other files too: those are passed over, not failures.
            result.status = job.fromFolder ? ConvertResult::Skipped : ConvertResult::Failed;
            result.reason = u"not a picture"_s;
        }
        return result;
    }
    if (job.makeFolder) {
        const QString folder = QFileInfo(job.output).path();
        if (!QDir().mkpath(folder)) {
            result.reason = u"cannot create the folder %1"_s.arg(folder);
            return result;
        }
    }
    if (converter.ConvertToFile(job.SourcePath(), job.output)) {
        result.status = ConvertResult::Converted;
        result.bytes = converter.BytesWritten();
        result.note = SizeNote(options, pictureSize);
        result.warning = converter.Warning();
        return result;
    }

    if (cancel && cancel->load()) {
        result.status = ConvertResult::Cancelled;
    } else if (!FileName::Exists(job.SourcePath())) {
        result.reason = u"no such file"_s;
    } else if (job.fromFolder && !PictureSource::TestLoad(job.SourcePath())) {
        // Folders hold other files too: those are passed over, not failures.
        result.status = ConvertResult::Skipped;
        result.reason = u"not a picture"_s;
    } else {
        result.reason = converter.ErrorString();
    }
    return result;
}

int ConvertTask::Prepare(CPictureConverter &converter, const ConvertJob &job, const ConvertOptions &options,
                         QSize &pictureSize, const std::atomic_bool *cancel)
{
    // The header is read only when the output size depends on it: a default conversion opens the
    // picture once, as before.
    if (!options.size.IsOnePerPixel() && !pictureSize.isValid()) {
        PictureInfo info;
        if (!PictureSource::Info(job.SourcePath(), info, options.applyOrientation, cancel))
            return 0;
        pictureSize = QSize(int(info.width), int(info.height));
    }
    options.Settings().ApplyTo(converter);
    converter.SetAnsiStyle(options.ansiStyle);
    converter.SetInvertedRamp(options.invert);
    converter.SetApplyOrientation(options.applyOrientation);
    if (options.composite)
        converter.SetBackground(BackgroundColour::FromName(options.background));
    converter.SetMaxPixels(options.maxPixels);
    converter.SetKeepDamaged(options.keepDamaged);
    converter.SetFrames(options.frames);
    if (!options.size.IsOnePerPixel()) {
        const QSize size = options.size.For(pictureSize);
        converter.SetOutputSize(size.width(), size.height());
    }
    if (options.page) {
        const QString title = job.input == u"-" ? u"standard input"_s : QFileInfo(job.input).fileName();
        converter.SetPage(PageWrapper(title, options.background));
    }
    return 1;
}

qint64 ConvertTask::OutputBytes(const ConvertJob &job, const ConvertOptions &options,
                                const QByteArray &lineEnd, QSize *outputSize)
{
    PictureInfo info;
    if (!PictureSource::Info(job.SourcePath(), info, options.applyOrientation))
        return -1;
    QSize pictureSize(int(info.width), int(info.height));
    CPictureConverter converter;
    if (!Prepare(converter, job, options, pictureSize))
        return -1;
    if (outputSize) {
        *outputSize = options.size.IsOnePerPixel() ? pictureSize : options.size.For(pictureSize);
        // Terminal lines, each of one or two rows of elements.
        const int rowsPerLine = std::max(options.size.rowsPerLine, 1);
        outputSize->setHeight((outputSize->height() + rowsPerLine - 1) / rowsPerLine);
    }
    if (!converter.HasFixedSize())
        return converter.MeasureOutput(job.SourcePath(), lineEnd);
    return converter.OutputBytes(pictureSize.width(), pictureSize.height(), lineEnd);
}
