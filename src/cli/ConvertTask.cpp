/*
 * Converts one job with a converter of its own and says how it ended; run hands Convert's result
 * to the done callback on the pool thread. Convert checks cancellation and the job's refusal, lets
 * Prepare give the converter every option (reading the picture's header first when the output size
 * depends on it), creates the output's folder when asked, then converts. Every failure goes
 * through Failed, which picks cancelled, skipped or failed by the error's kind and takes its words
 * from Reason. OutputBytes reuses Prepare to count an output's bytes without writing it. The
 * cancel flag and row counter are shared with the caller, and either may be null.
 */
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
    // The task holds its own copies of the job and options; the callback runs on whichever pool
    // thread ran the task.
    m_done(Convert(m_index, m_job, m_options, m_cancel, m_rowsDone));
}

QString ConvertTask::SizeNote(const ConvertOptions &options, QSize pictureSize)
{
    // Example: a width asked larger than a 100 x 50 picture and kept at it gives "kept at the
    // picture's 100 x 50; --upscale enlarges".
    if (!options.size.KeptAtPicture(pictureSize))
        return {};
    return u"kept at the picture's %1 x %2; --upscale enlarges"_s.arg(pictureSize.width())
        .arg(pictureSize.height());
}

QString ConvertTask::Reason(const DecodeError &error)
{
    // Three kinds get fixed words; any other kind uses the error's own text, which must carry the
    // message.
    switch (error.kind) {
    case DecodeFailure::Missing:
        return u"no such file"_s;
    case DecodeFailure::NotAPicture:
        return u"not a picture"_s;
    case DecodeFailure::Cancelled:
        return u"interrupted"_s;
    default:
        return error.text;
    }
}

ConvertResult ConvertTask::Failed(qsizetype index, const ConvertJob &job, const DecodeError &error)
{
    ConvertResult result;
    result.index = index;
    // ConvertResult starts as Failed, so only these two cases change the status; the reason is set
    // in all three.
    if (error.kind == DecodeFailure::Cancelled)
        result.status = ConvertResult::Cancelled;
    // Folders hold other files too: those are passed over, not failures.
    else if (error.kind == DecodeFailure::NotAPicture && job.fromFolder)
        result.status = ConvertResult::Skipped;
    result.reason = Reason(error);
    return result;
}

ConvertResult ConvertTask::Convert(qsizetype index, const ConvertJob &job, const ConvertOptions &options,
                                   const std::atomic_bool *cancel, std::atomic<int> *rowsDone)
{
    ConvertResult result;
    result.index = index;
    // A job reached after cancellation is not started at all, and its reason stays empty.
    if (cancel && cancel->load()) {
        result.status = ConvertResult::Cancelled;
        return result;
    }
    // A refused job fails with its refusal as the reason and never opens the picture.
    if (!job.refusal.isEmpty()) {
        result.reason = job.refusal;
        return result;
    }

    CPictureConverter converter;
    converter.SetCancelFlag(cancel);
    converter.SetProgressCounter(rowsDone);
    QSize pictureSize;
    DecodeError error;
    // A cancel flag set by now turns whatever error came back into Cancelled, so an interrupted
    // read reads as "interrupted", not as the error it caused.
    if (!Prepare(converter, job, options, pictureSize, cancel, &error))
        return Failed(index, job,
                      cancel && cancel->load() ? DecodeError::Of(DecodeFailure::Cancelled) : error);
    if (job.makeFolder) {
        const QString folder = QFileInfo(job.output).path();
        // mkpath also succeeds when the folder exists, so jobs sharing a sub-folder can each call
        // it.
        if (!QDir().mkpath(folder)) {
            result.reason = u"cannot create the folder %1"_s.arg(folder);
            return result;
        }
    }
    if (converter.ConvertToFile(job.SourcePath(), job.output)) {
        result.status = ConvertResult::Converted;
        result.bytes = converter.BytesWritten();
        // The note uses the size Prepare read from the header.
        result.note = SizeNote(options, pictureSize);
        result.warning = converter.Warning();
        return result;
    }
    return Failed(index, job,
                  cancel && cancel->load() ? DecodeError::Of(DecodeFailure::Cancelled) : converter.Error());
}

int ConvertTask::Prepare(CPictureConverter &converter, const ConvertJob &job, const ConvertOptions &options,
                         QSize &pictureSize, const std::atomic_bool *cancel, DecodeError *error)
{
    // Starts from the converter's own decoding defaults; fields not set here keep them.
    DecodeOptions decoding = converter.Decoding();
    decoding.applyOrientation = options.applyOrientation;
    if (options.composite)
        decoding.background = BackgroundColour::FromName(options.background);
    decoding.maxPixels = options.maxPixels;
    decoding.keepDamaged = options.keepDamaged;
    // The header is read only when the output size depends on it: a default conversion opens the
    // picture once, as before.
    if (!options.size.IsOnePerPixel() && !pictureSize.isValid()) {
        PictureInfo info;
        DecodeOptions header = decoding;
        // Only this copy, used for the header read, carries the cancel flag.
        header.cancel = cancel;
        if (!PictureSource::Info(job.SourcePath(), info, header, error))
            return 0;
        // The header's width and height, narrowed to int.
        pictureSize = QSize(int(info.width), int(info.height));
    }
    options.Settings().ApplyTo(converter);
    converter.SetAnsiStyle(options.ansiStyle);
    converter.SetInvertedRamp(options.invert);
    converter.SetDecodeOptions(decoding);
    converter.SetFrames(options.frames);
    if (!options.size.IsOnePerPixel()) {
        const QSize size = options.size.For(pictureSize);
        converter.SetOutputSize(size.width(), size.height());
    }
    if (options.page) {
        // Example: "pics/cat.png" gives the title "cat.png"; "-" gives "standard input".
        const QString title = job.input == u"-" ? u"standard input"_s : QFileInfo(job.input).fileName();
        converter.SetPage(PageWrapper(title, options.background));
    }
    return 1;
}

qint64 ConvertTask::OutputBytes(const ConvertJob &job, const ConvertOptions &options,
                                const QByteArray &lineEnd, QSize *outputSize, DecodeError *error,
                                const PictureInfo *known)
{
    PictureInfo info;
    if (known) {
        info = *known;
    } else {
        DecodeOptions header;
        // Orientation is applied as in the conversion, so the header's width and height are read
        // the same way.
        header.applyOrientation = options.applyOrientation;
        if (!PictureSource::Info(job.SourcePath(), info, header, error))
            return -1;
    }
    QSize pictureSize(int(info.width), int(info.height));
    CPictureConverter converter;
    // pictureSize is already valid here, so Prepare reads no header again.
    if (!Prepare(converter, job, options, pictureSize))
        return -1;
    if (outputSize) {
        *outputSize = options.size.IsOnePerPixel() ? pictureSize : options.size.For(pictureSize);
        // Terminal lines, each of one or two rows of elements.
        const int rowsPerLine = std::max(options.size.rowsPerLine, 1);
        // Ceiling division: rowsPerLine 2 and 25 rows give (25 + 1) / 2 = 13 lines; the max keeps
        // 0 or less from dividing.
        outputSize->setHeight((outputSize->height() + rowsPerLine - 1) / rowsPerLine);
    }
    // An output whose size is not fixed by the dimensions is measured by reading the picture, and
    // its failure is reported through the converter's error.
    if (!converter.HasFixedSize()) {
        const qint64 bytes = converter.MeasureOutput(job.SourcePath(), lineEnd);
        if (bytes < 0 && error)
            *error = converter.Error();
        return bytes;
    }
    return converter.OutputBytes(pictureSize.width(), pictureSize.height(), lineEnd);
}
