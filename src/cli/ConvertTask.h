#pragma once

#include "ConvertJob.h"
#include "ConvertOptions.h"
#include "ConvertResult.h"
#include "DecodeError.h"

#include <QRunnable>
#include <QSize>
#include <atomic>
#include <functional>

// Converts one picture to its output file with a converter of its own, on a pool thread.
// The result goes to done, called on that thread.
class CPictureConverter;

class ConvertTask : public QRunnable
{
public:
    ConvertTask(qsizetype index, const ConvertJob &job, const ConvertOptions &options,
                const std::atomic_bool *cancel, std::function<void(const ConvertResult &)> done,
                std::atomic<int> *rowsDone = nullptr);
    void run() override;

    // The conversion itself, on the calling thread; rowsDone, when given, counts the output rows
    // written so far.
    static ConvertResult Convert(qsizetype index, const ConvertJob &job, const ConvertOptions &options,
                                 const std::atomic_bool *cancel, std::atomic<int> *rowsDone = nullptr);
    // The note for a size asked for larger than the picture and kept at the picture's; empty
    // when there is none.
    static QString SizeNote(const ConvertOptions &options, QSize pictureSize);

    // Gives converter every setting of options for this job: mode, fill, font size, the output
    // size for this picture and the page. When a size option needs the picture's size and
    // pictureSize is not valid yet, reads it from the picture's header; 0 when that fails (not a
    // picture, or missing: why in error, when given) or once cancel (may be null) turns true.
    static int Prepare(CPictureConverter &converter, const ConvertJob &job, const ConvertOptions &options,
                       QSize &pictureSize, const std::atomic_bool *cancel = nullptr,
                       DecodeError *error = nullptr);
    // The output's exact byte count for this job with lineEnd ending its lines, and its size in
    // elements; -1 when the picture's size cannot be read (why in error, when given). A caller
    // that has read the picture's information already passes it as known, and the header is not
    // read again.
    static qint64 OutputBytes(const ConvertJob &job, const ConvertOptions &options, const QByteArray &lineEnd,
                              QSize *outputSize = nullptr, DecodeError *error = nullptr,
                              const PictureInfo *known = nullptr);
    // What the command line says for a failure, chosen by its kind: the same words whatever
    // found it (opening, reading the header, converting).
    static QString Reason(const DecodeError &error);
    // The result of a job that failed so: cancelled, a non-picture of a folder skipped, or failed.
    static ConvertResult Failed(qsizetype index, const ConvertJob &job, const DecodeError &error);

private:
    qsizetype m_index;
    ConvertJob m_job;
    ConvertOptions m_options;
    const std::atomic_bool *m_cancel;
    std::function<void(const ConvertResult &)> m_done;
    std::atomic<int> *m_rowsDone;
};
