/*
 * Runs the window's single-picture Convert as a BackgroundTask on the shared pool. Run checks the
 * fields, puts the output path beside the picture, starts a task and holds the window through the
 * presenter. The task reads the header for a progress range and then converts. Its result returns
 * through onResult, which frees the task and calls End; End updates the status bar and the shared
 * last output. Row progress reaches the window through an atomic counter that the converter writes
 * and RowsDone reads.
 */
#include "SinglePictureCommand.h"

#include "CConverterDlg.h"
#include "COutputStatusBar.h"
#include "CPictureConverter.h"
#include "ConversionPresenter.h"
#include "FailureReason.h"
#include "FileName.h"
#include "MainDialogFields.h"
#include "OutputMode.h"
#include "PictureInfo.h"
#include "PictureSource.h"
#include "SharedFolders.h"

#include <QThreadPool>

namespace {

// The text after the last '/'; empty when there is none.
QString FileNamePart(const QString &path)
{
    // For "/a/b.png" this gives "b.png"; for "b.png", which has no slash, it gives an empty
    // string.
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.mid(slash + 1);
}

// The text up to and including the last '/'; the whole path when there is none.
QString FolderPart(const QString &path)
{
    // For "/a/b.png" this gives "/a/", keeping the slash; a path with no slash comes back whole.
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.left(slash + 1);
}

} // namespace

SinglePictureCommand::SinglePictureCommand(QWidget *window, const MainDialogControls &ui,
                                           MainDialogFields &fields, SharedFolders &folders,
                                           QThreadPool *pool, QObject *parent)
    : QObject(parent), m_statusBar(ui.statusBar), m_fields(fields), m_folders(folders), m_pool(pool),
      m_task(pool), m_view(new ConversionPresenter(window, ui.tabOrder, ui.statusBar, this, this))
{
    m_task.onResult = [this](const Result &result) {
        // Idle before the window hears of the end.
        m_task.Release();
        End(result.converted ? Converted : result.cancelled ? Cancelled : Failed, result.failure);
    };
    connect(m_view, &ConversionPresenter::progressChanged, this, &SinglePictureCommand::progressChanged);
}

void SinglePictureCommand::Run()
{
    if (!IsIdle()) {
        return;
    }
    m_fields.Exchange(true);
    const QString picturePath = m_fields.PicturePath();
    if (picturePath.isEmpty()) {
        m_statusBar->SetText(CConverterDlg::tr("请先选择图片!"));
        return;
    }
    // Either check failing ends Run here, before any task or presenter hold.
    if (!m_fields.CheckFill() || !m_fields.CheckOutputWidth())
        return;
    m_pictureName = FileName::Display(FileNamePart(picturePath));
    // The output is the picture's whole path with the mode's extension appended, so it lands in
    // the picture's own folder.
    m_outputPath = picturePath + QString::fromLatin1(OutputExtension(m_fields.Mode()));
    m_cancelling = false;
    // Each run gets a new counter, and the task holds its own shared pointer to it, so an
    // abandoned task still counting cannot change the next run's count.
    auto rowsDone = std::make_shared<std::atomic<int>>(0);
    m_rowsDone = rowsDone;
    // Settings, paths, counter and hold are captured by value, so the task never reads the
    // window's fields from the pool's thread.
    m_task.Start([settings = m_fields.Settings(), picturePath, outputPath = m_outputPath, rowsDone,
                  hold = m_hold](QPromise<Result> &promise, const std::atomic_bool *cancel) {
        if (hold)
            hold();
        // The header alone, as for the window's information line: the progress counts output rows.
        PictureInfo info;
        // When the header cannot be read, no range is set and Rows stays 0, but the conversion is
        // still tried.
        if (PictureSource::Info(picturePath, info, true, cancel))
            promise.setProgressRange(
                0, settings.OutputSizeFor(QSize(int(info.width), int(info.height))).height());
        CPictureConverter converter;
        settings.ApplyTo(converter);
        converter.SetCancelFlag(cancel);
        converter.SetProgressCounter(rowsDone.get());
        Result result;
        // A cancel seen before this point skips the conversion entirely: converted stays 0, and
        // cancelled is then true.
        result.converted = cancel->load() ? 0 : converter.ConvertToFile(picturePath, outputPath);
        // Cancelled only when nothing was written, so a conversion that completed before the flag
        // was seen still counts as Converted.
        result.cancelled = result.converted == 0 && cancel->load();
        result.failure = result.converted ? DecodeFailure::None : converter.Failure();
        promise.addResult(result);
    });
    m_view->Hold(m_pictureName);
    emit outputChanged();
}

void SinglePictureCommand::Cancel()
{
    if (IsIdle())
        return;
    m_cancelling = true;
    m_task.Cancel();
    emit progressChanged();
}

void SinglePictureCommand::Abandon()
{
    m_task.Abandon();
    m_view->Release();
}

bool SinglePictureCommand::Shutdown(std::chrono::milliseconds timeout)
{
    Abandon();
    // Abandon first so the task's cancel flag is set, then wait on the whole pool, which covers
    // every task on it, not just this command's.
    return m_pool->waitForDone(int(timeout.count()));
}

int SinglePictureCommand::RowsDone() const
{
    // Once idle, the last run's counter is no longer shown.
    return IsIdle() || !m_rowsDone ? 0 : m_rowsDone->load(std::memory_order_relaxed);
}

int SinglePictureCommand::Rows() const
{
    return m_task.ProgressMaximum();
}

bool SinglePictureCommand::ShowProgress()
{
    return m_view->ShowProgress();
}

void SinglePictureCommand::End(Outcome outcome, DecodeFailure failure)
{
    m_view->Release();
    switch (outcome) {
    case Converted:
        m_statusBar->SetText(m_pictureName + CConverterDlg::tr(" 转换完成!"));
        // The folder keeps its trailing slash from FolderPart; for "/a/b.png.ext" it is "/a/".
        m_folders.SetLastOutput(FolderPart(m_outputPath), m_outputPath);
        break;
    case Failed:
        // The text as ever; why it failed is told beside it.
        m_statusBar->SetText(m_pictureName + CConverterDlg::tr(" 转换失败!"), FailureReason::For(failure));
        m_folders.SetLastOutput(QString(), QString());
        break;
    case Cancelled:
        // Nothing was written: the earlier output, and the way to open it, stay.
        m_statusBar->SetText(CConverterDlg::tr("转换已取消!"));
        break;
    }
    emit outputChanged();
    emit finished(outcome);
}
