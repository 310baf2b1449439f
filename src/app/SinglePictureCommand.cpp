#include "SinglePictureCommand.h"

#include "CConverterDlg.h"
#include "COutputStatusBar.h"
#include "ConversionPresenter.h"
#include "FailureReason.h"
#include "FileName.h"
#include "MainDialogFields.h"
#include "OutputMode.h"
#include "SharedFolders.h"

namespace {

// The text after the last '/'; empty when there is none.
QString FileNamePart(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.mid(slash + 1);
}

// The text up to and including the last '/'; the whole path when there is none.
QString FolderPart(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.left(slash + 1);
}

} // namespace

SinglePictureCommand::SinglePictureCommand(QWidget *window, const MainDialogControls &ui,
                                           MainDialogFields &fields, SharedFolders &folders, QObject *parent)
    : QObject(parent), m_statusBar(ui.statusBar), m_fields(fields), m_folders(folders),
      m_conversion(new SingleConversion(this)),
      m_view(new ConversionPresenter(window, ui.tabOrder, ui.statusBar, m_conversion, this))
{
    connect(m_conversion, &SingleConversion::finished, this, &SinglePictureCommand::End);
    connect(m_view, &ConversionPresenter::ProgressChanged, this, &SinglePictureCommand::ProgressChanged);
}

void SinglePictureCommand::Run()
{
    if (!m_conversion->IsIdle()) {
        return;
    }
    m_fields.Exchange(true);
    const QString picturePath = m_fields.PicturePath();
    if (picturePath.isEmpty()) {
        m_statusBar->SetText(CConverterDlg::tr("请先选择图片!"));
        return;
    }
    if (!m_fields.CheckFill() || !m_fields.CheckOutputWidth())
        return;
    m_pictureName = FileName::Display(FileNamePart(picturePath));
    m_outputPath = picturePath + QString::fromLatin1(OutputExtension(m_fields.Mode()));
    if (!m_conversion->Start(m_fields.Settings(), picturePath, m_outputPath)) {
        // No thread to convert on: the system is out of resources.
        End(SingleConversion::Failed, DecodeFailure::OutOfMemory);
        return;
    }
    m_view->Hold(m_pictureName);
    emit OutputChanged();
}

void SinglePictureCommand::Cancel()
{
    m_conversion->Cancel();
    emit ProgressChanged();
}

void SinglePictureCommand::Abandon()
{
    m_conversion->Abandon();
    m_view->Release();
}

bool SinglePictureCommand::ShowProgress()
{
    return m_view->ShowProgress();
}

void SinglePictureCommand::End(SingleConversion::Outcome outcome, DecodeFailure failure)
{
    m_view->Release();
    switch (outcome) {
    case SingleConversion::Converted:
        m_statusBar->SetText(m_pictureName + CConverterDlg::tr(" 转换完成!"));
        m_folders.SetLastOutput(FolderPart(m_outputPath), m_outputPath);
        break;
    case SingleConversion::Failed:
        // The text as ever; why it failed is told beside it.
        m_statusBar->SetText(m_pictureName + CConverterDlg::tr(" 转换失败!"), FailureReason::For(failure));
        m_folders.SetLastOutput(QString(), QString());
        break;
    case SingleConversion::Cancelled:
        // Nothing was written: the earlier output, and the way to open it, stay.
        m_statusBar->SetText(CConverterDlg::tr("转换已取消!"));
        break;
    }
    emit OutputChanged();
}
