#include "JobList.h"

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
        const QDir folder(input);
        if (!folder.isReadable()) {
            ConvertJob job;
            job.input = input;
            job.refusal = u"cannot read the folder"_s;
            m_jobs += job;
            continue;
        }
        // Every entry, hidden ones too, in name order; sub-folders are not entered.
        const QFileInfoList entries = folder.entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &entry : entries) {
            const QString path = folder.filePath(entry.fileName());
            if (entry.isDir())
                m_skipped += u"%1: skipped (folder)"_s.arg(path);
            else if (!entry.isFile()) // a pipe or device could block the reader for ever
                m_skipped += u"%1: skipped (not a regular file)"_s.arg(path);
            else
                Add(path, true, options);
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
