#include "BatchCommand.h"

#include "BatchController.h"
#include "BatchPresenter.h"
#include "CConverterDlg.h"
#include "COutputStatusBar.h"
#include "MainDialogFields.h"
#include "SharedFolders.h"

BatchCommand::BatchCommand(const MainDialogControls &ui, MainDialogFields &fields, SharedFolders &folders,
                           QObject *parent)
    : QObject(parent), m_statusBar(ui.statusBar), m_fields(fields), m_folders(folders),
      m_batch(new BatchController(folders.SourceReader(), folders.OutputReader(), this)),
      m_view(new BatchPresenter(ui.batch, ui.statusBar, this))
{
    connect(m_batch, &BatchController::Started, this, [this] {
        // What the batch writes replaces the last output; until it completes there is none.
        m_folders.SetLastOutput(QString(), QString());
        emit OutputChanged();
        m_view->Started();
    });
    connect(m_batch, &BatchController::Counted, m_view, &BatchPresenter::Counted);
    connect(m_batch, &BatchController::Converting, m_view, &BatchPresenter::Converting);
    connect(m_batch, &BatchController::finished, this, &BatchCommand::End);
    connect(m_view, &BatchPresenter::ProgressChanged, this, &BatchCommand::ProgressChanged);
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
    if (m_batch->IsIdle()) {
        // The width is a setting of the batch to start: it never keeps a running one from stopping.
        if (m_fields.CheckOutputWidth())
            m_batch->Start(m_fields.Settings());
    } else if (!m_batch->IsStopping()) {
        // Running: the worker ends after the picture in progress.
        m_batch->Stop();
        m_view->Stopping();
    } else {
        // Stopping: abandon the picture in progress and return to idle at once.
        m_batch->Abandon();
        End(false, QString());
    }
}

void BatchCommand::Abandon()
{
    m_batch->Abandon();
}

bool BatchCommand::Shutdown(std::chrono::milliseconds timeout)
{
    return m_batch->Shutdown(timeout);
}

bool BatchCommand::IsIdle() const
{
    return m_batch->IsIdle();
}

bool BatchCommand::ShowProgress()
{
    return m_view->ShowProgress();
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
    emit OutputChanged();
}
