#include "BatchWorker.h"

#include "CPictureConverter.h"
#include "FolderListing.h"

#include <QSet>

BatchWorker::BatchWorker(const Settings &settings, FolderReader sourceFolder, FolderReader outputFolder,
                         const std::atomic<int> &running)
    : m_settings(settings), m_sourceFolder(std::move(sourceFolder)), m_outputFolder(std::move(outputFolder)),
      m_running(running)
{
}

void BatchWorker::Run(QPromise<BatchReport> &promise, const std::atomic_bool *cancel) const
{
    const auto abandoned = [&promise, cancel] { return promise.isCanceled() || cancel->load(); };
    const auto keepGoing = [this, &abandoned] { return m_running.load() != 0 && !abandoned(); };
    const auto report = [](BatchReport::Kind kind) {
        BatchReport value;
        value.kind = kind;
        return value;
    };
    if (abandoned())
        return;
    promise.addResult(report(BatchReport::Running));

    // One converter for the whole batch, set once; the fill and font size are handed over in
    // every mode.
    CPictureConverter converter;
    m_settings.ApplyTo(converter, ConversionSettings::Scope::EveryMode);
    converter.SetCancelFlag(cancel);
    const QString extension = QString::fromLatin1(OutputExtension(m_settings.mode));

    // The folder is read once, then listed twice in the order the file system gives: first to
    // count the entries for the window's progress bar, then to convert them. Every regular file
    // counts, hidden ones too. Folders are skipped without recursion, and pipes, sockets and
    // devices are never opened (reading one could block the worker for ever).
    const QString source = m_sourceFolder();
    FolderListing::Entry entry;
    int files = 0;
    for (FolderListing count(source); keepGoing() && count.Next(entry);) {
        if (entry.kind == FolderListing::File)
            ++files;
    }
    BatchReport counted = report(BatchReport::Counted);
    counted.entries = files;
    promise.setProgressRange(0, files);
    promise.addResult(counted);

    BatchCounts counts;
    int started = 0;
    // The outputs written so far: beside their pictures, the listing may meet them again.
    QSet<QString> written;
    FolderListing entries(source);
    while (keepGoing() && entries.Next(entry)) {
        if (entry.kind == FolderListing::BadName) {
            qWarning("%s: %s", qUtf8Printable(entry.path), qUtf8Printable(FolderListing::Reason(entry.kind)));
            ++counts.failed;
            continue;
        }
        if (entry.kind == FolderListing::Folder)
            continue;
        if (entry.kind != FolderListing::File) {
            ++counts.skipped;
            continue;
        }
        const QString output = m_outputFolder() + u'/' + entry.name + extension;
        // Every picture before this one is done.
        promise.setProgressValue(started++);
        BatchReport converting = report(BatchReport::Converting);
        converting.inputPath = entry.path;
        promise.addResult(converting);
        // Files that are not pictures simply give no output.
        const int converted = converter.ConvertToFile(entry.path, output);
        if (written.contains(entry.path)) {
            // One of this batch's own outputs: neither a picture of the folder nor a failure.
        } else if (converted) {
            ++counts.converted;
            written.insert(output);
        } else if (converter.Failure() == DecodeFailure::NotAPicture) {
            ++counts.skipped;
        } else if (converter.Failure() != DecodeFailure::Cancelled) {
            ++counts.failed;
        }
    }

    if (abandoned())
        return;
    BatchReport ended = report(BatchReport::Ended);
    ended.completed = m_running.load() != 0;
    ended.outputFolder = ended.completed ? m_outputFolder() : QString();
    ended.counts = counts;
    promise.addResult(ended);
}
