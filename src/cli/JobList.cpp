#include "JobList.h"

#include "FolderListing.h"
#include "OutputMode.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

QString Absolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

QString JobList::OutputPath(const QString &picture, int mode, const QString &outputDir)
{
    const QString name = QFileInfo(picture).fileName() + QLatin1StringView(OutputExtension(mode));
    if (outputDir.isEmpty())
        return picture + QLatin1StringView(OutputExtension(mode));
    return QDir(outputDir).filePath(name);
}

int JobList::Build(const ConvertOptions &options)
{
    m_jobs.clear();
    m_skipped.clear();
    m_seenInputs.clear();
    m_seenOutputs.clear();
    m_several = options.inputs.size() > 1;

    for (const QString &input : options.inputs) {
        const QFileInfo info(input);
        if (!info.isDir()) {
            Add(input, false, options);
            continue;
        }
        m_several = true;
        if (!options.output.isEmpty()) {
            m_error = u"--output takes one picture, not a folder: %1"_s.arg(input);
            return 0;
        }
        bool readable = false;
        const QList<FolderListing::Entry> entries = FolderListing::List(input, &readable);
        if (!readable) {
            ConvertJob job;
            job.input = input;
            job.refusal = u"cannot read the folder"_s;
            m_jobs += job;
            continue;
        }
        // Every entry, hidden ones too, in name order; sub-folders are not entered, and nothing
        // but regular files is opened.
        for (const FolderListing::Entry &entry : entries) {
            if (entry.kind == FolderListing::File) {
                Add(entry.path, true, options);
            } else if (entry.kind == FolderListing::BadName) {
                // Cannot be opened by its name: a failure of its own, never passed over in silence.
                ConvertJob job;
                job.input = entry.path;
                job.refusal = FolderListing::Reason(entry.kind);
                m_jobs += job;
            } else {
                m_skipped += u"%1: skipped (%2)"_s.arg(entry.path, FolderListing::Reason(entry.kind));
            }
        }
    }
    return 1;
}

void JobList::Add(const QString &input, bool fromFolder, const ConvertOptions &options)
{
    const QString absoluteInput = Absolute(input);
    if (m_seenInputs.contains(absoluteInput))
        return;
    m_seenInputs += absoluteInput;

    ConvertJob job;
    job.input = input;
    job.fromFolder = fromFolder;
    const QFileInfo info(input);
    if (info.exists() && !info.isFile())
        job.refusal = u"not a regular file"_s;

    if (!options.info) {
        job.output =
            options.output.isEmpty() ? OutputPath(input, options.mode, options.outputDir) : options.output;
        if (job.output != u"-") {
            const QString absoluteOutput = Absolute(job.output);
            if (absoluteOutput == absoluteInput) {
                job.refusal = u"the output would replace the picture"_s;
            } else {
                const auto earlier = m_seenOutputs.constFind(absoluteOutput);
                if (earlier != m_seenOutputs.cend())
                    job.refusal = u"same output %1 as %2"_s.arg(job.output, m_jobs.at(*earlier).input);
                else
                    m_seenOutputs.insert(absoluteOutput, m_jobs.size());
            }
        }
    }
    m_jobs += job;
}
