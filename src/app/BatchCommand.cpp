#include "BatchCommand.h"

#include "BatchPresenter.h"
#include "CConverterDlg.h"
#include "COutputStatusBar.h"
#include "MainDialogFields.h"
#include "SharedFolders.h"

#include <QThreadPool>

BatchCommand::BatchCommand(const MainDialogControls &ui, MainDialogFields &fields, SharedFolders &folders,
                           QThreadPool *pool, QObject *parent)
    : QObject(parent), BatchThread(pool), m_statusBar(ui.statusBar), m_fields(fields), m_folders(folders),
      m_pool(pool), m_sourceFolder(folders.SourceReader()), m_outputFolder(folders.OutputReader()),
      m_view(new BatchPresenter(ui.batch, ui.statusBar, this))
{
    BatchThread.onResult = [this](const BatchReport &report) { Report(report); };
    BatchThread.onFinished = [this] { BatchRunning = 0; };
    connect(m_view, &BatchPresenter::progressChanged, this, &BatchCommand::progressChanged);
}

void BatchCommand::Run()
{
    m_fields.Exchange(true);
    // These checks come first in every state, so they also apply to a click meant to stop.
    if (m_folders.Source().isEmpty()) {
        m_statusBar->SetText(CConverterDlg::tr("请先选择图片所在路径!"));
        return;
    }
    if (!m_fields.CheckFill())
        return;
    if (IsIdle()) {
        // The width is a setting of the batch to start: it never keeps a running one from stopping.
        if (m_fields.CheckOutputWidth())
            Start(m_fields.Settings());
    } else if (!IsStopping()) {
        // Running: the worker ends after the picture in progress.
        Stop();
        m_view->Stopping();
    } else {
        // Stopping: abandon the picture in progress and return to idle at once.
        Abandon();
        End(false, QString());
    }
}

bool BatchCommand::Start(const ConversionSettings &settings)
{
    if (!IsIdle())
        return false;
    BatchRunning = 1;
    const BatchWorker worker(settings, m_sourceFolder, m_outputFolder, BatchRunning);
    return BatchThread.Start([worker](QPromise<BatchReport> &promise, const std::atomic_bool *cancel) {
        worker.Run(promise, cancel);
    });
}

void BatchCommand::Stop()
{
    BatchRunning = 0;
}

void BatchCommand::Abandon()
{
    BatchThread.Abandon();
    BatchRunning = 0;
}

bool BatchCommand::Shutdown(std::chrono::milliseconds timeout)
{
    Abandon();
    return m_pool->waitForDone(int(timeout.count()));
}

void BatchCommand::SetSourceFolderReader(BatchWorker::FolderReader sourceFolder)
{
    m_sourceFolder = std::move(sourceFolder);
}

void BatchCommand::SetOutputFolderReader(BatchWorker::FolderReader outputFolder)
{
    m_outputFolder = std::move(outputFolder);
}

bool BatchCommand::ShowProgress()
{
    return m_view->ShowProgress(BatchThread.ProgressValue());
}

void BatchCommand::Report(const BatchReport &report)
{
    switch (report.kind) {
    case BatchReport::Running:
        // What the batch writes replaces the last output; until it completes there is none.
        m_folders.SetLastOutput(QString(), QString());
        emit outputChanged();
        m_view->Started();
        break;
    case BatchReport::Counted:
        m_view->Counted(report.entries);
        break;
    case BatchReport::Converting:
        m_view->Converting(report.inputPath);
        break;
    case BatchReport::Ended:
        // Idle before the window hears of the end (the task's own end follows its last report).
        BatchThread.Release();
        BatchRunning = 0;
        End(report.completed, report.outputFolder, report.counts);
        break;
    }
}

QString BatchCommand::EndText(const BatchCounts &counts)
{
    if (counts.AllConverted())
        return CConverterDlg::tr("批量转换完毕!");
    return CConverterDlg::tr("批量转换完毕! 已转换 %1 个, 失败 %2 个, 跳过 %3 个")
        .arg(counts.converted)
        .arg(counts.failed)
        .arg(counts.skipped);
}

void BatchCommand::End(bool completed, const QString &outputFolder, const BatchCounts &counts)
{
    m_view->Ended();
    if (completed) {
        m_folders.SetLastOutput(outputFolder, QString());
        m_statusBar->SetText(EndText(counts));
    } else {
        // A stopped batch keeps its last "正在转换: " text and offers nothing to open.
        m_folders.SetLastOutput(QString(), QString());
    }
    // During a Convert the Open button stays hidden; the Convert's end shows what is there then.
    emit outputChanged();
    emit finished();
}
