#pragma once

#include "BatchReport.h"
#include "ConversionSettings.h"

#include <QFuture>
#include <QPromise>
#include <QString>
#include <atomic>
#include <functional>

// Converts every file of a folder: the function of a batch's task. Mode, fill and font size are
// taken once, when the worker is made; the folders are read through the given functions at the
// moments the batch needs them, so folders chosen while the batch runs take effect for the next
// entry.
//
// It reports only through its promise (BatchReport, and the pictures done as the progress value)
// and never waits for the window, so the window can always stop it and wait for it.
class BatchWorker
{
public:
    using Settings = ConversionSettings;
    using FolderReader = std::function<QString()>;

    // running is the window's keep-going flag: cleared, the batch ends after the current picture.
    BatchWorker(const Settings &settings, FolderReader sourceFolder, FolderReader outputFolder,
                const std::atomic<int> &running);

    // Runs the batch. The cancel flag stops the picture in progress within a row; a cancelled
    // promise ends the batch before the next entry (the window raises both when it abandons the
    // task). Either way nothing more is reported.
    void Run(QPromise<BatchReport> &promise, const std::atomic_bool *cancel) const;

private:
    Settings m_settings;
    FolderReader m_sourceFolder;
    FolderReader m_outputFolder;
    const std::atomic<int> &m_running;
};
