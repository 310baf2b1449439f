#pragma once

#include "ConvertJob.h"
#include "ConvertOptions.h"
#include "ConvertResult.h"

#include <QRunnable>
#include <atomic>
#include <functional>

// Converts one picture to its output file with a converter of its own, on a pool thread.
// The result goes to done, called on that thread.
class ConvertTask : public QRunnable
{
public:
    ConvertTask(qsizetype index, const ConvertJob &job, const ConvertOptions &options,
                const std::atomic_bool *cancel, std::function<void(const ConvertResult &)> done);
    void run() override;

    // The conversion itself, on the calling thread.
    static ConvertResult Convert(qsizetype index, const ConvertJob &job, const ConvertOptions &options,
                                 const std::atomic_bool *cancel);

private:
    qsizetype m_index;
    ConvertJob m_job;
    ConvertOptions m_options;
    const std::atomic_bool *m_cancel;
    std::function<void(const ConvertResult &)> m_done;
};
