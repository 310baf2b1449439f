/*
 * Builds the main window and connects its parts: the picture selector, the single-picture Convert
 * and the batch each run their work on the dialog's pool and report back through signals that
 * update the Open button and the progress bar. Folder choices and drops go through
 * UpdateData(true) first, so pending edits are kept, then set SharedFolders and show the result
 * with UpdateData(false). Closing, by any path, abandons every task and waits once for the pool
 * for a bounded time, recording whether anything is still running.
 */
#include "CConverterDlg.h"

#include "BatchCommand.h"
#include "CAboutBox.h"
#include "CFolderDialog.h"
#include "COutputStatusBar.h"
#include "FileManagerLauncher.h"
#include "FileName.h"
#include "PictureSelector.h"
#include "PreviewCommand.h"
#include "SinglePictureCommand.h"
#include "TavolineResources.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

CConverterDlg::CConverterDlg(QWidget *parent) : QDialog(parent)
{
    // Set through SetFileManagerLauncher so that its failed signal reaches the message box, just
    // as it does for a launcher a test puts in later.
    SetFileManagerLauncher(std::make_unique<FileManagerLauncher>());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setAcceptDrops(true);
    m_ui = MainDialogControls::Create(this);
    m_openButton = m_ui.statusBar->OpenButton();
    // The fields need the controls just made and the shared folders, so this must follow Create.
    m_fields = std::make_unique<MainDialogFields>(this, m_ui, m_folders);

    // Enough threads that a task stuck in a read never keeps the others waiting.
    m_pool.setMaxThreadCount(std::max(8, QThread::idealThreadCount()));
    m_picture = new PictureSelector(this, m_ui.info, *m_fields, &m_pool, this);
    connect(m_picture, &PictureSelector::read, this, &CConverterDlg::pictureRead);
    connect(m_ui.choosePicture, &QPushButton::clicked, m_picture, &PictureSelector::Choose);

    m_convert = new SinglePictureCommand(this, m_ui, *m_fields, m_folders, &m_pool, this);
    connect(m_ui.convert, &QPushButton::clicked, m_convert, &SinglePictureCommand::Run);
    connect(m_ui.statusBar, &COutputStatusBar::cancelRequested, this, &CConverterDlg::CancelConversion);
    connect(m_convert, &SinglePictureCommand::outputChanged, this, &CConverterDlg::UpdateOpenButton);
    connect(m_convert, &SinglePictureCommand::progressChanged, this, &CConverterDlg::UpdateProgress);

    m_batch = new BatchCommand(m_ui, *m_fields, m_folders, &m_pool, this);
    connect(m_ui.batch, &QPushButton::clicked, m_batch, &BatchCommand::Run);
    connect(m_batch, &BatchCommand::outputChanged, this, &CConverterDlg::UpdateOpenButton);
    connect(m_batch, &BatchCommand::progressChanged, this, &CConverterDlg::UpdateProgress);

    connect(m_ui.chooseSource, &QPushButton::clicked, this, &CConverterDlg::OnChooseSourceFolder);
    connect(m_ui.chooseOutput, &QPushButton::clicked, this, &CConverterDlg::OnChooseOutputFolder);
    connect(m_ui.preview, &QPushButton::clicked, this, &CConverterDlg::OnPreview);
    connect(m_ui.statusBar, &COutputStatusBar::openRequested, this, &CConverterDlg::OpenLastOutput);

    // Shows the members' starting values in the controls.
    UpdateData(false);
    setWindowIcon(TavolineResources::Icon());
    setWindowTitle(QStringLiteral("Tavoline (Build Sep 18 2008)"));
    SetStatusText(tr("就绪!"));
}

CConverterDlg::~CConverterDlg()
{
    StopWorkersAndWait();
}

QWidget *CConverterDlg::GetDlgItem(int id) const
{
    // The Open button is a child of the status bar, not of the dialog, so the direct-child search
    // below would not find it.
    if (id == IdOpen) {
        return m_openButton;
    }
    return findChild<QWidget *>(QString::number(id), Qt::FindDirectChildrenOnly);
}

PictureInfoReader *CConverterDlg::InfoReader() const
{
    return m_picture->InfoReader();
}

void CConverterDlg::SetStatusText(const QString &text)
{
    m_ui.statusBar->SetText(text);
}

QString CConverterDlg::StatusText() const
{
    return m_ui.statusBar->Text();
}

void CConverterDlg::SetOpenButtonVisible(bool visible)
{
    m_openButton->setVisible(visible);
}

void CConverterDlg::SetFileManagerLauncher(std::unique_ptr<FileManagerLauncher> launcher)
{
    m_launcher = std::move(launcher);
    connect(m_launcher.get(), &FileManagerLauncher::failed, this, &CConverterDlg::ShowNotOpened);
}

QString CConverterDlg::NotOpenedText(const QString &path)
{
    return tr("没有文件管理器可以打开 %1。").arg(path);
}

void CConverterDlg::ShowNotOpened(const QString &path)
{
    // The caption every message box of the program has: the program's name.
    QMessageBox box(QMessageBox::Warning,
                    QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(),
                    NotOpenedText(path), QMessageBox::Ok, this);
    box.exec();
}

void CConverterDlg::OpenLastOutput()
{
    QString folder;
    QString file;
    m_folders.LastOutput(folder, file);
    // An empty folder means nothing was written yet; the button hides itself rather than opening
    // nothing.
    if (folder.isEmpty()) {
        m_openButton->hide();
    } else if (!file.isEmpty()) {
        m_launcher->ShowFile(file);
    } else {
        m_launcher->ShowFolder(folder);
    }
}

void CConverterDlg::UpdateOpenButton()
{
    // A batch that ends while a Convert runs leaves the button hidden; it shows again once the
    // Convert is idle and a last output folder exists.
    SetOpenButtonVisible(!GetLastOutputFolder().isEmpty() && m_convert->IsIdle());
}

void CConverterDlg::UpdateProgress()
{
    // Short-circuit: while a Convert draws its progress, the batch's is not drawn; the bar hides
    // only when neither has any.
    if (!m_convert->ShowProgress() && !m_batch->ShowProgress())
        m_ui.statusBar->HideProgress();
}

void CConverterDlg::CancelConversion()
{
    m_convert->Cancel();
}

void CConverterDlg::keyPressEvent(QKeyEvent *event)
{
    if (!m_convert->IsIdle()) {
        // Convert is under way: Escape cancels it; other keys do nothing, as during a modal step.
        if (event->key() == Qt::Key_Escape)
            CancelConversion();
        return;
    }
    // Enter presses the focused push button; anywhere else it means OK.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A hidden focused button, such as a hidden Open button, is not clicked; Enter then falls
        // through to OK.
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()); button && button->isVisible()) {
            button->click();
        } else if (UpdateData(true)) {
            accept();
        }
        return;
    }
    QDialog::keyPressEvent(event); // Escape closes at once
}

void CConverterDlg::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_convert->IsIdle())
        return;
    QMenu menu(this);
    QAction *about = menu.addAction(tr("关于 Tavoline(&A)..."));
    // Triggered rather than returned by exec(): assistive technology presses the entry without
    // choosing it from the menu. The box opens once the menu is gone.
    connect(about, &QAction::triggered, &menu, &QMenu::close);
    // Queued, so the box opens only after the menu's own loop has returned.
    connect(about, &QAction::triggered, this, &CConverterDlg::ShowAboutBox, Qt::QueuedConnection);
    menu.exec(event->globalPos());
}

void CConverterDlg::ShowAboutBox()
{
    CAboutBox box(this);
    box.exec();
}

int CConverterDlg::SelectPicture(const QString &path)
{
    return m_picture->Select(path);
}

void CConverterDlg::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls()) {
        // Any URL is accepted here; OpenPath decides at the drop whether it is a folder, a file or
        // nothing.
        event->acceptProposedAction();
    }
}

void CConverterDlg::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    // Only the first of several dropped items is opened.
    OpenPath(FileName::FromLocalUrl(urls.constFirst()));
}

int CConverterDlg::OpenPath(const QString &dropped)
{
    if (!m_batch->IsIdle() || !m_convert->IsIdle()) {
        return 0;
    }
    QString path = dropped;
    // Trailing slashes go, but never the last character: "/data//" becomes "/data" and "/" stays
    // "/".
    while (path.size() > 1 && path.endsWith(u'/')) {
        path.chop(1);
    }
    // The root has no entry of its own to find; anything that is neither file nor folder is ignored.
    if (path.isEmpty() || path == QStringLiteral("/")) {
        return 0;
    }
    if (FileName::IsFolder(path)) {
        // Loads pending edits first, whatever it returns, so that the UpdateData(false) below does
        // not overwrite them with older members.
        UpdateData(true);
        m_folders.SetSourceAndOutput(path);
        UpdateData(false);
        return 1;
    }
    return FileName::IsFile(path) ? SelectPicture(path) : 0;
}

void CConverterDlg::OnChooseSourceFolder()
{
    UpdateData(true);
    // Loads the controls first, so the chooser starts at the folder as typed.
    CFolderDialog chooser(tr("路径选择"), tr("请选择待转换的目录"), GetSourceFolder(), false, this);
    // 1 means a folder was chosen; otherwise nothing changes. Choosing a source sets the output
    // folder too, while the output chooser below sets only the output.
    if (chooser.DoModal() == 1) {
        m_folders.SetSourceAndOutput(chooser.Result());
        UpdateData(false);
    }
}

void CConverterDlg::OnChooseOutputFolder()
{
    UpdateData(true);
    CFolderDialog chooser(tr("路径选择"), tr("请选择输出目录"), GetOutputFolder(), true, this);
    if (chooser.DoModal() == 1) {
        SetOutputFolder(chooser.Result());
        UpdateData(false);
    }
}

void CConverterDlg::OnPreview()
{
    UpdateData(true);
    // The preview starts only when the output width is accepted; its settings are the ones just
    // loaded.
    if (m_fields->CheckOutputWidth())
        PreviewCommand::Run(this, PicturePath(), Settings(), &m_pool);
}

void CConverterDlg::StopWorkersAndWait()
{
    // Every task is abandoned first, so that one bounded wait covers them all.
    m_picture->Cancel();
    m_convert->Abandon();
    m_batch->Abandon();
    // A single wait, bounded by ShutdownTimeout, covers all three tasks; if any is still running
    // after it, CConverterConverterApp::Run ends the process without tearing it down.
    if (!m_pool.waitForDone(int(ShutdownTimeout.count())))
        m_workersLeftRunning = true;
}

void CConverterDlg::done(int result)
{
    // Accept, reject and Escape all end here; the destructor calls the same step for a dialog that
    // is destroyed without being closed.
    StopWorkersAndWait();
    QDialog::done(result);
}
