#pragma once

#include "BatchCounts.h"
#include "MainDialogControls.h"

#include <QObject>
#include <QString>
#include <chrono>

class BatchController;
class COutputStatusBar;
class BatchPresenter;
class MainDialogFields;
class SharedFolders;

// The window's batch button: one button that starts a batch over the source folder, stops a
// running one after the picture in progress, and abandons a stopping one at once. A completed batch
// makes its output folder the last output; a running or stopped one leaves none.
class BatchCommand : public QObject
{
    Q_OBJECT

public:
    BatchCommand(const MainDialogControls &ui, MainDialogFields &fields, SharedFolders &folders,
                 QObject *parent = nullptr);

    // The batch button.
    void Run();
    // Closing: the batch reports nothing more.
    void Abandon();
    bool Shutdown(std::chrono::milliseconds timeout);

    bool IsIdle() const;
    BatchController *Controller() const { return m_batch; }
    // Shows the batch's progress; false when it shows none.
    bool ShowProgress();

    // The status text of a completed batch: "批量转换完毕!" when every file converted, else that
    // text with the counts.
    static QString EndText(const BatchCounts &counts);

signals:
    // The last output changed.
    void OutputChanged();
    void ProgressChanged();

private:
    void End(bool completed, const QString &outputFolder, const BatchCounts &counts = {});

    COutputStatusBar *m_statusBar;
    MainDialogFields &m_fields;
    SharedFolders &m_folders;
    BatchController *m_batch;
    BatchPresenter *m_view;
};
