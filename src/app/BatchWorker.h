#pragma once

#include "BackgroundWorker.h"
#include "BatchCounts.h"
#include "ConversionSettings.h"

#include <QString>
#include <atomic>
#include <functional>

// Converts every file of a folder, on a thread of its own. Mode, fill and font size are taken
// once, when the worker is made; the folders are read through the given functions at the moments
// the batch needs them, so folders chosen while the batch runs take effect for the next entry.
//
// The worker only reports through its signals (queued to the window's thread); it never waits for
// the window, so the window can always stop it and wait for it.
class BatchWorker : public BackgroundWorker
{
    Q_OBJECT

public:
    using Settings = ConversionSettings;
    using FolderReader = std::function<QString()>;

    // running is the window's keep-going flag: cleared, the batch ends after the current picture.
    BatchWorker(const Settings &settings, FolderReader sourceFolder, FolderReader outputFolder,
                const std::atomic<int> &running);

    // Stops the picture in progress within a row and ends the batch; nothing more is reported.
    void Abandon() { Cancel(); }
    bool IsAbandoned() const { return IsCancelled(); }

public slots:
    void Run() override;

signals:
    void Started();
    // The number of entries the batch is about to convert (regular files of the source folder).
    void Counted(int entries);
    void Converting(const QString &inputPath);
    // completed is false when the batch was stopped; outputFolder is the folder at the end; counts
    // tell how the entries listed so far ended.
    void finished(bool completed, const QString &outputFolder, const BatchCounts &counts);

private:
    bool KeepGoing() const { return m_running.load() != 0 && !IsAbandoned(); }

    Settings m_settings;
    FolderReader m_sourceFolder;
    FolderReader m_outputFolder;
    const std::atomic<int> &m_running;
};
