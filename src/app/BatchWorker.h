#pragma once

#include "ConversionSettings.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>

// Converts every file of a folder, on a thread of its own. Mode, fill and font size are taken
// once, when the worker is made; the folders are read through the given functions at the moments
// the batch needs them, so folders chosen while the batch runs take effect for the next entry.
//
// The worker only reports through its signals (queued to the window's thread); it never waits for
// the window, so the window can always stop it and wait for it.
class BatchWorker : public QObject
{
    Q_OBJECT

public:
    using Settings = ConversionSettings;
    using FolderReader = std::function<QString()>;

    // running is the window's keep-going flag: cleared, the batch ends after the current picture.
    BatchWorker(const Settings &settings, FolderReader sourceFolder, FolderReader outputFolder,
                const std::atomic<int> &running);

    // Stops the picture in progress within a row and ends the batch; nothing more is reported.
    void Abandon() { m_abandoned = true; }
    bool IsAbandoned() const { return m_abandoned; }

public slots:
    void Run();

signals:
    void Started();
    void Converting(const QString &inputPath);
    // completed is false when the batch was stopped; outputFolder is the folder at the end.
    void Finished(bool completed, const QString &outputFolder);

private:
    bool KeepGoing() const { return m_running.load() != 0 && !m_abandoned.load(); }

    Settings m_settings;
    FolderReader m_sourceFolder;
    FolderReader m_outputFolder;
    const std::atomic<int> &m_running;
    std::atomic_bool m_abandoned{false};
};
