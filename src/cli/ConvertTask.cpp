#include "ConvertTask.h"

#include "CPictureConverter.h"
#include "PictureSource.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

ConvertTask::ConvertTask(qsizetype index, const ConvertJob &job, const ConvertOptions &options,
                         const std::atomic_bool *cancel, std::function<void(const ConvertResult &)> done)
    : m_index(index), m_job(job), m_options(options), m_cancel(cancel), m_done(std::move(done))
{
}

void ConvertTask::run()
{
    m_done(Convert(m_index, m_job, m_options, m_cancel));
}

ConvertResult ConvertTask::Convert(qsizetype index, const ConvertJob &job, const ConvertOptions &options,
                                   const std::atomic_bool *cancel)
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
    options.Settings().ApplyTo(converter);
    converter.SetCancelFlag(cancel);
    if (converter.ConvertToFile(job.input, job.output)) {
        result.status = ConvertResult::Converted;
        return result;
    }

    if (cancel && cancel->load()) {
        result.status = ConvertResult::Cancelled;
    } else if (!QFileInfo::exists(job.input)) {
        result.reason = u"no such file"_s;
    } else if (job.fromFolder && !PictureSource::TestLoad(job.input)) {
        // Folders hold other files too: those are passed over, not failures.
        result.status = ConvertResult::Skipped;
        result.reason = u"not a picture"_s;
    } else {
        result.reason = converter.ErrorString();
    }
    return result;
}
