/*
 * Builds the ordered job list from the options' inputs: Build resets every record, then hands "-"
 * and plain paths to Add and folders to AddFolder, which lists entries and recurses with a
 * relative sub-folder name that OutputPath puts under -d. Add fixes each job's output and checks
 * it against the inputs and outputs seen so far, so a repeated input is dropped and a clashing
 * output refused. A folder given with -o sets m_error and makes Build return 0; entries passed
 * over are recorded in m_skipped.
 */
#include "JobList.h"

#include "FolderListing.h"
#include "OutputMode.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

QString Absolute(const QString &path)
{
    // Absolute and cleaned, so "a/./b.png" and "a/b.png" compare equal; links are not resolved.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

QString JobList::OutputPath(const QString &picture, int mode, const QString &outputDir,
                            const QString &subFolder, const char *extension)
{
    if (!extension)
        extension = OutputExtension(mode);
    const QString name = QFileInfo(picture).fileName() + QLatin1StringView(extension);
    // Without -d the output sits beside the picture ("pics/cat.png" gives "pics/cat.png" plus the
    // extension); with -d only the file name is kept, under the sub-folder if any.
    if (outputDir.isEmpty())
        return picture + QLatin1StringView(extension);
    return QDir(outputDir).filePath(subFolder.isEmpty() ? name : subFolder + u'/' + name);
}

int JobList::Build(const ConvertOptions &options, const QString &standardInput)
{
    m_jobs.clear();
    m_skipped.clear();
    m_seenInputs.clear();
    m_seenOutputs.clear();
    m_standardInput = standardInput;
    // Empty when the folder does not exist yet, and then no listed folder is taken for it.
    m_outputDirCanonical =
        options.outputDir.isEmpty() ? QString() : QFileInfo(options.outputDir).canonicalFilePath();
    // Also turned true below by any folder argument.
    m_several = options.inputs.size() > 1;

    for (const QString &input : options.inputs) {
        const QFileInfo info(input);
        // "-" is never looked up as a path, and a missing path is not a folder, so it becomes a
        // job that fails when read.
        if (input == u"-" || !info.isDir()) {
            Add(input, false, options);
            continue;
        }
        m_several = true;
        if (!options.output.isEmpty()) {
            m_error = u"--output takes one picture, not a folder: %1"_s.arg(input);
            // Jobs added before the folder stay in m_jobs.
            return 0;
        }
        AddFolder(input, QString(), options);
    }
    return 1;
}

void JobList::AddFolder(const QString &folder, const QString &subFolder, const ConvertOptions &options)
{
    bool readable = false;
    const QList<FolderListing::Entry> entries = FolderListing::List(folder, &readable);
    // An unreadable folder becomes one refused job, so it counts as a failure.
    if (!readable) {
        ConvertJob job;
        job.input = folder;
        job.refusal = u"cannot read the folder"_s;
        m_jobs += job;
        return;
    }
    // Every entry, hidden ones too, in name order; nothing but regular files is opened.
    for (const FolderListing::Entry &entry : entries) {
        if (entry.kind == FolderListing::File) {
            Add(entry.path, true, options, subFolder);
        } else if (entry.kind == FolderListing::BadName) {
            // Cannot be opened by its name: a failure of its own, never passed over in silence.
            ConvertJob job;
            job.input = entry.path;
            job.refusal = FolderListing::Reason(entry.kind);
            m_jobs += job;
        } else if (entry.kind == FolderListing::Folder && options.recursive && !entry.link) {
            // The outputs' own folder inside the tree holds results, not pictures.
            if (!m_outputDirCanonical.isEmpty() &&
                QFileInfo(entry.path).canonicalFilePath() == m_outputDirCanonical) {
                m_skipped += u"%1: skipped (the output folder)"_s.arg(entry.path);
                continue;
            }
            // The sub-folder name grows by one level per descent: "a", then "a/b".
            AddFolder(entry.path, subFolder.isEmpty() ? entry.name : subFolder + u'/' + entry.name, options);
        } else if (entry.kind == FolderListing::Folder && options.recursive) {
            // Not followed: a link can lead back up the tree or out of it.
            m_skipped += u"%1: skipped (symlinked folder, not followed)"_s.arg(entry.path);
        } else {
            // Every other kind, and folders without --recursive, are noted as skipped.
            m_skipped += u"%1: skipped (%2)"_s.arg(entry.path, FolderListing::Reason(entry.kind));
        }
    }
}

void JobList::Add(const QString &input, bool fromFolder, const ConvertOptions &options,
                  const QString &subFolder)
{
    // "-" is never deduplicated: each one is its own job reading the same copy of standard input.
    if (input == u"-") {
        ConvertJob job;
        job.input = input;
        job.source = m_standardInput;
        if (!options.info)
            job.output = options.output.isEmpty() ? input : options.output;
        m_jobs += job;
        return;
    }
    const QString absoluteInput = Absolute(input);
    // A picture named twice, or reached both directly and through a folder, keeps only its first
    // job; the later one is dropped without a word.
    if (m_seenInputs.contains(absoluteInput))
        return;
    m_seenInputs += absoluteInput;

    ConvertJob job;
    job.input = input;
    job.fromFolder = fromFolder;
    const QFileInfo info(input);
    // A path that does not exist is not refused here; reading it reports it missing.
    if (info.exists() && !info.isFile())
        job.refusal = u"not a regular file"_s;

    if (!options.info) {
        job.output = options.output.isEmpty() ? OutputPath(input, options.mode, options.outputDir, subFolder)
                                              : options.output;
        // Terminal lines are for the terminal: into files only when a folder is named for them.
        if (options.mode == Ansi && options.output.isEmpty())
            job.output = options.outputDir.isEmpty()
                             ? u"-"_s
                             : OutputPath(input, options.mode, options.outputDir, subFolder, AnsiExtension);
        // Only outputs inside a sub-folder of -d need their folder created.
        job.makeFolder = !subFolder.isEmpty() && !options.outputDir.isEmpty();
        if (job.output != u"-") {
            const QString absoluteOutput = Absolute(job.output);
            if (absoluteOutput == absoluteInput) {
                job.refusal = u"the output would replace the picture"_s;
            } else {
                const auto earlier = m_seenOutputs.constFind(absoluteOutput);
                // m_seenOutputs maps each output to the index of the first job writing it, which
                // is m_jobs.size() before that job is appended; a later claimant is refused,
                // naming that first input.
                if (earlier != m_seenOutputs.cend())
                    job.refusal = u"same output %1 as %2"_s.arg(job.output, m_jobs.at(*earlier).input);
                else
                    m_seenOutputs.insert(absoluteOutput, m_jobs.size());
            }
        }
    }
    // Refused jobs are kept so their failure is reported when the list runs.
    m_jobs += job;
}
