#include "CConverterDlg.h"

#include "BatchController.h"
#include "BatchPresenter.h"
#include "CAboutBox.h"
#include "CFolderDialog.h"
#include "COutputStatusBar.h"
#include "CPictureConverter.h"
#include "CReViewDlg.h"
#include "ConversionPresenter.h"
#include "ConversionSettings.h"
#include "DialogTemplate.h"
#include "FieldParsing.h"
#include "FileManagerLauncher.h"
#include "FileName.h"
#include "MainDialogControls.h"
#include "OutputMode.h"
#include "PictureInfo.h"
#include "PictureInfoReader.h"
#include "PictureSource.h"
#include "PreviewCommand.h"
#include "TavolineResources.h"

#include <QApplication>
#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>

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

// The picture chooser's filter: every extension Qt's image readers decode here, the common ones
// first, in the order the Windows program listed them.
QString PictureFilter()
{
    QStringList patterns{QStringLiteral("*.bmp"),  QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                         QStringLiteral("*.dib"),  QStringLiteral("*.png"), QStringLiteral("*.gif"),
                         QStringLiteral("*.tiff"), QStringLiteral("*.emf")};
    for (const QByteArray &format : QImageReader::supportedImageFormats()) {
        const QString pattern = QStringLiteral("*.") + QString::fromLatin1(format).toLower();
        if (!patterns.contains(pattern))
            patterns.append(pattern);
    }
    return CConverterDlg::tr("图片文件 (%1)").arg(patterns.join(u' '));
}

void ShowText(QLineEdit *edit, const QString &text)
{
    // Only a changed text is set, so the caret and selection of an unchanged field stay.
    if (edit->text() != text) {
        edit->setText(text);
    }
}

} // namespace

CConverterDlg::CConverterDlg(QWidget *parent)
    : QDialog(parent), m_icon(TavolineResources::Icon()), m_launcher(std::make_unique<FileManagerLauncher>())
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setAcceptDrops(true);
    CreateControls();
    m_batch = new BatchController(m_folders.SourceReader(), m_folders.OutputReader(), this);
    m_batchView = new BatchPresenter(m_ui.batch, m_statusBar, this);
    connect(m_batch, &BatchController::Started, this, [this] {
        // What the batch writes replaces the last output; until it completes there is none.
        SetLastOutput(QString(), QString());
        UpdateOpenButton();
        m_batchView->Started();
    });
    connect(m_batch, &BatchController::Counted, m_batchView, &BatchPresenter::Counted);
    connect(m_batch, &BatchController::Converting, m_batchView, &BatchPresenter::Converting);
    connect(m_batch, &BatchController::Finished, this, &CConverterDlg::EndBatch);
    connect(m_batchView, &BatchPresenter::ProgressChanged, this, &CConverterDlg::UpdateProgress);

    m_infoReader = new PictureInfoReader(this);
    connect(m_infoReader, &PictureInfoReader::Read, this, &CConverterDlg::TakePicture);

    m_conversion = new SingleConversion(this);
    connect(m_conversion, &SingleConversion::Finished, this, &CConverterDlg::EndConversion);
    connect(m_statusBar, &COutputStatusBar::CancelRequested, this, &CConverterDlg::CancelConversion);
    m_conversionView = new ConversionPresenter(this, m_controls, m_statusBar, m_conversion, this);
    connect(m_conversionView, &ConversionPresenter::ProgressChanged, this, &CConverterDlg::UpdateProgress);
    UpdateData(false);
    setWindowIcon(m_icon);
    setWindowTitle(QStringLiteral("Tavoline (Build Sep 18 2008)"));
    SetStatusText(tr("就绪!"));
}

CConverterDlg::~CConverterDlg()
{
    StopWorkersAndWait();
    // The children outlive this part of the object; their last focus changes are not edits.
    m_ui.fontSize->removeEventFilter(this);
}

void CConverterDlg::CreateControls()
{
    m_ui = MainDialogControls::Create(this);
    m_controls = m_ui.tabOrder;
    m_statusBar = m_ui.statusBar;
    m_openButton = m_statusBar->OpenButton();

    m_modeGroup = new QButtonGroup(this);
    for (int mode = 0; mode < 3; ++mode) {
        QRadioButton *radio = m_ui.modes[mode];
        m_modeGroup->addButton(radio, mode);
        // Reacting to the radio turning on (rather than to clicks) also serves assistive
        // technology, whose "toggle" action checks the radio without clicking it.
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on && !m_showingMembers) {
                OnModeClicked();
            }
        });
    }
    m_ui.fontSize->installEventFilter(this);

    connect(m_ui.choosePicture, &QPushButton::clicked, this, &CConverterDlg::OnChoosePicture);
    connect(m_ui.convert, &QPushButton::clicked, this, &CConverterDlg::OnConvert);
    connect(m_ui.chooseSource, &QPushButton::clicked, this, &CConverterDlg::OnChooseSourceFolder);
    connect(m_ui.chooseOutput, &QPushButton::clicked, this, &CConverterDlg::OnChooseOutputFolder);
    connect(m_ui.preview, &QPushButton::clicked, this, &CConverterDlg::OnPreview);
    connect(m_ui.batch, &QPushButton::clicked, this, &CConverterDlg::OnBatch);
    connect(m_statusBar, &COutputStatusBar::OpenRequested, this, &CConverterDlg::OpenLastOutput);
}

QWidget *CConverterDlg::GetDlgItem(int id) const
{
    if (id == IdOpen) {
        return m_openButton;
    }
    return findChild<QWidget *>(QString::number(id), Qt::FindDirectChildrenOnly);
}

bool CConverterDlg::UpdateData(bool load)
{
    if (!load) {
        ShowText(m_ui.picturePath, m_picturePath);
        ShowText(m_ui.sourceFolder, GetSourceFolder());
        m_showingMembers = true;
        if (QAbstractButton *radio = m_modeGroup->button(m_mode)) {
            radio->setChecked(true);
        } else if (QAbstractButton *checked = m_modeGroup->checkedButton()) {
            m_modeGroup->setExclusive(false);
            checked->setChecked(false);
            m_modeGroup->setExclusive(true);
        }
        m_showingMembers = false;
        m_ui.fill->setMaxLength(FillLimit);
        ShowText(m_ui.fill, m_fillText);
        ShowText(m_ui.outputFolder, GetOutputFolder());
        ShowText(m_ui.fontSize, QString::number(m_fontSize));
        ShowText(m_ui.outputWidth, m_outputWidth ? QString::number(*m_outputWidth) : QString());
        return true;
    }

    m_picturePath = m_ui.picturePath->text();
    SetSourceFolder(m_ui.sourceFolder->text());
    m_mode = m_modeGroup->checkedId();
    m_fillText = m_ui.fill->text();
    if (FieldParsing::FillWidth(m_fillText) > FillLimit) {
        Refuse(m_ui.fill, tr("Please enter no more than %1 characters.").arg(FillLimit));
        return false;
    }
    SetOutputFolder(m_ui.outputFolder->text());
    const std::optional<quint32> fontSize =
        FieldParsing::ScanUnsigned(QStringView(m_ui.fontSize->text()).left(63));
    if (!fontSize) {
        Refuse(m_ui.fontSize, tr("Please enter a positive integer."));
        return false;
    }
    m_fontSize = *fontSize;
    // Digits only: an empty field is one element per pixel.
    bool number = false;
    const int outputWidth = m_ui.outputWidth->text().toInt(&number);
    m_outputWidth = number ? std::optional<int>(outputWidth) : std::nullopt;
    return true;
}

bool CConverterDlg::CheckOutputWidth()
{
    if (m_outputWidth && *m_outputWidth <= 0) {
        SetStatusText(tr("输出宽度必须大于0!"));
        return false;
    }
    return true;
}

void CConverterDlg::Refuse(QLineEdit *field, const QString &message)
{
    m_exchanging = true;
    QMessageBox box(QMessageBox::Warning, DialogTemplate::MessageCaption(), message, QMessageBox::Ok, this);
    box.exec();
    m_exchanging = false;
    activateWindow();
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

void CConverterDlg::SetStatusText(const QString &text)
{
    m_statusBar->SetText(text);
}

QString CConverterDlg::StatusText() const
{
    return m_statusBar->Text();
}

void CConverterDlg::SetOpenButtonVisible(bool visible)
{
    m_openButton->setVisible(visible);
}

QString CConverterDlg::GetSourceFolder() const
{
    return m_folders.Source();
}

QString CConverterDlg::GetOutputFolder() const
{
    return m_folders.Output();
}

void CConverterDlg::SetSourceFolder(const QString &folder)
{
    m_folders.SetSource(folder);
}

void CConverterDlg::SetOutputFolder(const QString &folder)
{
    m_folders.SetOutput(folder);
}

QString CConverterDlg::GetLastOutputFolder() const
{
    return m_folders.LastOutputFolder();
}

QString CConverterDlg::GetLastOutputFile() const
{
    return m_folders.LastOutputFile();
}

void CConverterDlg::SetLastOutput(const QString &folder, const QString &file)
{
    m_folders.SetLastOutput(folder, file);
}

void CConverterDlg::SetFileManagerLauncher(std::unique_ptr<FileManagerLauncher> launcher)
{
    m_launcher = std::move(launcher);
}

void CConverterDlg::OpenLastOutput()
{
    QString folder;
    QString file;
    m_folders.LastOutput(folder, file);
    if (folder.isEmpty()) {
        m_openButton->hide();
    } else if (!file.isEmpty()) {
        m_launcher->ShowFile(file);
    } else {
        m_launcher->ShowFolder(folder);
    }
}

bool CConverterDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_ui.fontSize || event->type() != QEvent::FocusOut || m_exchanging || m_inKillFocus) {
        return QDialog::eventFilter(watched, event);
    }
    // Only the focus moving inside the window means the field was left; the window losing
    // activation (another program, a menu, closing) does not.
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || !isVisible()) {
        return QDialog::eventFilter(watched, event);
    }
    // The edit finishes its own focus-out first, so a refusal can select its text afterwards.
    m_inKillFocus = true;
    QCoreApplication::sendEvent(watched, event);
    m_inKillFocus = false;
    OnFontSizeKillFocus();
    return true;
}

void CConverterDlg::keyPressEvent(QKeyEvent *event)
{
    if (!m_conversion->IsIdle()) {
        // Convert is under way: Escape cancels it; other keys do nothing, as during a modal step.
        if (event->key() == Qt::Key_Escape)
            CancelConversion();
        return;
    }
    // Enter presses the focused push button; anywhere else it means OK.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()); button && button->isVisible()) {
            button->click();
        } else {
            OnOK();
        }
        return;
    }
    QDialog::keyPressEvent(event); // Escape closes at once
}

void CConverterDlg::OnOK()
{
    if (UpdateData(true)) {
        accept();
    }
}

void CConverterDlg::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_conversion->IsIdle())
        return;
    QMenu menu(this);
    QAction *about = menu.addAction(tr("关于 Tavoline(&A)..."));
    // Triggered rather than returned by exec(): assistive technology presses the entry without
    // choosing it from the menu. The box opens once the menu is gone.
    connect(about, &QAction::triggered, &menu, &QMenu::close);
    connect(about, &QAction::triggered, this, &CConverterDlg::ShowAboutBox, Qt::QueuedConnection);
    menu.exec(event->globalPos());
}

ConversionSettings CConverterDlg::Settings() const
{
    ConversionSettings settings(m_mode, m_fillText, static_cast<int>(m_fontSize));
    settings.outputWidth = m_outputWidth.value_or(0);
    settings.maxPixels = ConversionSettings::MaxPixelsFromEnvironment();
    return settings;
}

void CConverterDlg::ShowAboutBox()
{
    CAboutBox box(this);
    box.exec();
}

void CConverterDlg::OnModeClicked()
{
    UpdateData(true);
    const bool fillSettings = m_mode == HtmlText;
    m_ui.fill->setEnabled(fillSettings);
    m_ui.fontSize->setEnabled(fillSettings);
}

void CConverterDlg::OnFontSizeKillFocus()
{
    UpdateData(true);
    if (m_fontSize < 2) {
        m_fontSize = 2;
        UpdateData(false);
    }
}

int CConverterDlg::SelectPicture(const QString &path)
{
    if (!m_infoReader->IsReading()) {
        m_infoBefore = m_ui.info->text();
    }
    m_ui.info->setText(tr("正在读取..."));
    m_infoReader->Start(path);
    return 1;
}

void CConverterDlg::TakePicture(const QString &path, int ok, const PictureInfo &info)
{
    if (!ok) {
        m_ui.info->setText(m_infoBefore);
        emit PictureRead(path, 0);
        return;
    }
    // What was typed meanwhile is kept.
    UpdateData(true);
    m_ui.info->setText(QString::asprintf(tr("大小: %d * %d, 格式: %s").toUtf8().constData(),
                                         static_cast<int>(info.width), static_cast<int>(info.height),
                                         info.formatText.toUtf8().constData()));
    m_picturePath = path;
    UpdateData(false);
    emit PictureRead(path, 1);
}

void CConverterDlg::OnChoosePicture()
{
    QFileDialog chooser(this);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setDefaultSuffix(QStringLiteral("图片"));
    chooser.setNameFilter(PictureFilter());
    if (chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty()) {
        SelectPicture(chooser.selectedFiles().constFirst());
    }
}

void CConverterDlg::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls()) {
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
    OpenPath(FileName::FromLocalUrl(urls.constFirst()));
}

int CConverterDlg::OpenPath(const QString &dropped)
{
    if (!m_batch->IsIdle() || !m_conversion->IsIdle()) {
        return 0;
    }
    QString path = dropped;
    while (path.size() > 1 && path.endsWith(u'/')) {
        path.chop(1);
    }
    // The root has no entry of its own to find; anything that is neither file nor folder is ignored.
    if (path.isEmpty() || path == QStringLiteral("/")) {
        return 0;
    }
    if (FileName::IsFolder(path)) {
        UpdateData(true);
        m_folders.SetSourceAndOutput(path);
        UpdateData(false);
        return 1;
    }
    return FileName::IsFile(path) ? SelectPicture(path) : 0;
}

void CConverterDlg::OnConvert()
{
    if (!m_conversion->IsIdle()) {
        return;
    }
    UpdateData(true);
    if (m_picturePath.isEmpty()) {
        SetStatusText(tr("请先选择图片!"));
        return;
    }
    if (m_mode == HtmlText && m_fillText.isEmpty()) {
        SetStatusText(tr("填充字符不能为空!"));
        return;
    }
    if (!CheckOutputWidth())
        return;
    m_conversionName = FileName::Display(FileNamePart(m_picturePath));
    m_conversionOutput = m_picturePath + QString::fromLatin1(OutputExtension(m_mode));
    if (!m_conversion->Start(Settings(), m_picturePath, m_conversionOutput)) {
        EndConversion(SingleConversion::Failed);
        return;
    }
    m_conversionView->Hold(m_conversionName);
    UpdateOpenButton();
}

void CConverterDlg::CancelConversion()
{
    m_conversion->Cancel();
    UpdateProgress();
}

void CConverterDlg::EndConversion(SingleConversion::Outcome outcome)
{
    m_conversionView->Release();
    switch (outcome) {
    case SingleConversion::Converted:
        SetStatusText(m_conversionName + tr(" 转换完成!"));
        SetLastOutput(FolderPart(m_conversionOutput), m_conversionOutput);
        break;
    case SingleConversion::Failed:
        SetStatusText(m_conversionName + tr(" 转换失败!"));
        SetLastOutput(QString(), QString());
        break;
    case SingleConversion::Cancelled:
        // Nothing was written: the earlier output, and the way to open it, stay.
        SetStatusText(tr("转换已取消!"));
        break;
    }
    UpdateOpenButton();
}

void CConverterDlg::UpdateOpenButton()
{
    SetOpenButtonVisible(!GetLastOutputFolder().isEmpty() && m_conversion->IsIdle());
}

void CConverterDlg::UpdateProgress()
{
    // A running Convert's progress first; the batch's shows again when it ends.
    if (!m_conversionView->ShowProgress() && !m_batchView->ShowProgress())
        m_statusBar->HideProgress();
}

void CConverterDlg::OnChooseSourceFolder()
{
    UpdateData(true);
    CFolderDialog chooser(tr("路径选择"), tr("请选择待转换的目录"), GetSourceFolder(), false, this);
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
    if (!CheckOutputWidth())
        return;
    PreviewCommand::Run(this, m_picturePath, Settings());
}

void CConverterDlg::OnBatch()
{
    UpdateData(true);
    // These checks come first in every state, so they also apply to a click meant to stop.
    if (GetSourceFolder().isEmpty()) {
        SetStatusText(tr("请先选择图片所在路径!"));
        return;
    }
    if (m_mode == HtmlText && m_fillText.isEmpty()) {
        SetStatusText(tr("填充字符不能为空!"));
        return;
    }
    if (m_batch->IsIdle()) {
        // The width is a setting of the batch to start: it never keeps a running one from stopping.
        if (CheckOutputWidth())
            m_batch->Start(Settings());
    } else if (!m_batch->IsStopping()) {
        // Running: the worker ends after the picture in progress.
        m_batch->Stop();
        m_batchView->Stopping();
    } else {
        // Stopping: abandon the picture in progress and return to idle at once.
        m_batch->Abandon();
        EndBatch(false, QString());
    }
}

void CConverterDlg::EndBatch(bool completed, const QString &outputFolder)
{
    m_batchView->Ended();
    if (completed) {
        SetLastOutput(outputFolder, QString());
        SetStatusText(tr("批量转换完毕!"));
    } else {
        // A stopped batch keeps its last "正在转换: " text and offers nothing to open.
        SetLastOutput(QString(), QString());
    }
    // During a Convert the button stays hidden; the Convert's end shows what is there then.
    UpdateOpenButton();
}

void CConverterDlg::StopWorkersAndWait()
{
    // Both are abandoned first, so that one bounded wait covers every worker thread.
    const QDeadlineTimer deadline(WorkerRunner::ShutdownTimeout);
    m_infoReader->Cancel();
    m_conversion->Abandon();
    m_batch->Abandon();
    m_conversionView->Release();
    const auto remaining = [&deadline] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
    };
    const bool conversionEnded = m_conversion->Shutdown(remaining());
    const bool batchEnded = m_batch->Shutdown(remaining());
    if (!conversionEnded || !batchEnded)
        m_workersLeftRunning = true;
}

void CConverterDlg::done(int result)
{
    StopWorkersAndWait();
    QDialog::done(result);
}
