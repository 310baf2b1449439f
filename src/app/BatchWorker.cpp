#include "BatchWorker.h"

#include "CPictureConverter.h"

#include <QDirIterator>
#include <QFileInfo>

BatchWorker::BatchWorker(const Settings &settings, FolderReader sourceFolder, FolderReader outputFolder,
                         const std::atomic<int> &running)
    : m_settings(settings), m_sourceFolder(std::move(sourceFolder)), m_outputFolder(std::move(outputFolder)),
      m_running(running)
{
}

void BatchWorker::Run()
{
    if (m_abandoned)
        return;
    emit Started();

    // One converter for the whole batch, set once, whatever the mode.
    CPictureConverter converter;
    converter.SetFontSize(static_cast<int>(m_settings.fontSize));
    converter.SetFillFromText(m_settings.fillText);
    converter.SetMode(m_settings.mode);
    converter.SetCancelFlag(&m_abandoned);
    const QString extension = QString::fromLatin1(OutputExtension(m_settings.mode));

    // The folder is listed once, in the order the file system gives; every entry counts, hidden
    // ones too, and folders are skipped without recursion.
    const QString folder = m_sourceFolder();
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (KeepGoing() && entries.hasNext()) {
        entries.next();
        const QFileInfo entry = entries.fileInfo();
        if (entry.isDir())
            continue;
        const QString input = folder + u'/' + entry.fileName();
        const QString output = m_outputFolder() + u'/' + entry.fileName() + extension;
        emit Converting(input);
        // Files that are not pictures simply give no output.
        converter.ConvertToFile(input, output);
    }

    if (m_abandoned)
        return;
    const bool completed = m_running.load() != 0;
    emit Finished(completed, completed ? m_outputFolder() : QString());
}
