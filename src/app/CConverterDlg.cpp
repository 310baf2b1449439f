#include "CConverterDlg.h"

#include "BatchController.h"
#include "CAboutBox.h"
#include "CFolderDialog.h"
#include "COutputStatusBar.h"
#include "CPictureConverter.h"
#include "CReViewDlg.h"
#include "ConversionSettings.h"
#include "DialogTemplate.h"
#include "FieldParsing.h"
#include "FileManagerLauncher.h"
#include "FileName.h"
#include "FillValidator.h"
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
#include <QMutexLocker>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QUrl>

namespace {
using C = DialogControl;

constexpr QSize DialogSize(287, 199);
// How often a shown progress bar is brought up to date.
constexpr std::chrono::milliseconds ProgressInterval{100};

// Dialog 102, in tab order. The statics name the field given as their buddy.
// clang-format off
constexpr DialogControl DialogControls[] = {
    {CConverterDlg::IdPicturePath, C::Edit, "", 45, 18, 210, 12, C::ReadOnly, 0},
    {CConverterDlg::IdChoosePicture, C::PushButton, "...", 258, 18, 17, 12, C::Flat, 0},
    {CConverterDlg::IdConvert, C::PushButton, QT_TRANSLATE_NOOP("CConverterDlg", "转换(&F)"), 225, 34, 50, 14, C::NoStyle, 0},
    {CConverterDlg::IdSourceFolder, C::Edit, "", 45, 69, 210, 12, C::ReadOnly, 0},
    {CConverterDlg::IdChooseSource, C::PushButton, "...", 258, 69, 17, 12, C::Flat, 0},
    {CConverterDlg::IdBatch, C::PushButton, QT_TRANSLATE_NOOP("CConverterDlg", "转换(&D)"), 225, 85, 50, 14, C::NoStyle, 0},
    {CConverterDlg::IdModeHtml, C::AutoRadio, QT_TRANSLATE_NOOP("CConverterDlg", "生成HTML"), 12, 121, 47, 10, C::Group, 0},
    {CConverterDlg::IdModeTable, C::AutoRadio, QT_TRANSLATE_NOOP("CConverterDlg", "生成HTML（表格样式）"), 12, 135, 89, 10, C::NoStyle, 0},
    {CConverterDlg::IdModeTxt, C::AutoRadio, QT_TRANSLATE_NOOP("CConverterDlg", "生成TXT"), 12, 149, 43, 10, C::NoStyle, 0},
    {CConverterDlg::IdFill, C::Edit, "", 94, 120, 40, 12, C::NoStyle, 0},
    {CConverterDlg::IdFontSize, C::Edit, "", 175, 120, 40, 12, C::NoStyle, 0},
    {CConverterDlg::IdOutputWidth, C::Edit, "", 175, 134, 40, 12, C::NoStyle, 0},
    {CConverterDlg::IdOutputFolder, C::Edit, "", 94, 163, 160, 12, C::ReadOnly, 0},
    {CConverterDlg::IdChooseOutput, C::PushButton, "...", 258, 163, 17, 12, C::Flat, 0},
    {CConverterDlg::IdPreview, C::PushButton, QT_TRANSLATE_NOOP("CConverterDlg", "预览(&V)"), 225, 144, 50, 14, C::NoStyle, 0},
    {-1, C::GroupBox, QT_TRANSLATE_NOOP("CConverterDlg", "转换单个文件"), 7, 7, 273, 47, C::NoStyle, 0},
    {-1, C::Static, QT_TRANSLATE_NOOP("CConverterDlg", "图片路径:"), 12, 21, 31, 8, C::NoStyle, CConverterDlg::IdPicturePath},
    {-1, C::GroupBox, QT_TRANSLATE_NOOP("CConverterDlg", "转换多个文件"), 7, 57, 273, 47, C::NoStyle, 0},
    {-1, C::Static, QT_TRANSLATE_NOOP("CConverterDlg", "图片路径:"), 12, 72, 31, 8, C::NoStyle, CConverterDlg::IdSourceFolder},
    {-1, C::GroupBox, QT_TRANSLATE_NOOP("CConverterDlg", "设置"), 7, 108, 273, 73, C::NoStyle, 0},
    {-1, C::Static, QT_TRANSLATE_NOOP("CConverterDlg", "填充字符"), 62, 121, 28, 8, C::NoStyle, CConverterDlg::IdFill},
    {-1, C::Static, QT_TRANSLATE_NOOP("CConverterDlg", "批量转换时输出到文件夹:"), 12, 164, 80, 8, C::NoStyle, CConverterDlg::IdOutputFolder},
    {-1, C::Static, QT_TRANSLATE_NOOP("CConverterDlg", "字体大小"), 143, 121, 28, 8, C::NoStyle, CConverterDlg::IdFontSize},
    {-1, C::Static, QT_TRANSLATE_NOOP("CConverterDlg", "输出宽度"), 143, 136, 28, 8, C::NoStyle, CConverterDlg::IdOutputWidth},
    {CConverterDlg::IdInfo, C::Static, "", 45, 34, 175, 15, C::NoStyle, 0},
};
// clang-format on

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
    m_batch =
        new BatchController([this] { return GetSourceFolder(); }, [this] { return GetOutputFolder(); }, this);
    connect(m_batch, &BatchController::Started, this, [this] {
        SetOpenButtonVisible(false);
        BatchButton()->setText(tr("中止"));
        m_batchEntries = -1;
        m_batchStarted = 0;
    });
    connect(m_batch, &BatchController::Counted, this, [this](int entries) {
        m_batchEntries = entries;
        UpdateProgress();
    });
    connect(m_batch, &BatchController::Converting, this, [this](const QString &input) {
        SetStatusText(tr("正在转换: ") + input);
        ++m_batchStarted;
        UpdateProgress();
    });
    connect(m_batch, &BatchController::Finished, this, &CConverterDlg::EndBatch);

    m_infoReader = new PictureInfoReader(this);
    connect(m_infoReader, &PictureInfoReader::Read, this, &CConverterDlg::TakePicture);

    m_conversion = new SingleConversion(this);
    connect(m_conversion, &SingleConversion::Finished, this, &CConverterDlg::EndConversion);
    connect(m_statusBar, &COutputStatusBar::CancelRequested, this, &CConverterDlg::CancelConversion);
    m_progressTimer = new QTimer(this);
    connect(m_progressTimer, &QTimer::timeout, this, [this] {
        if (!m_progressShown) {
            // The conversion has taken a while: say which picture it is on, and how far it is.
            m_progressShown = true;
            m_progressTimer->setInterval(ProgressInterval);
            SetStatusText(tr("正在转换: ") + m_conversionName);
        }
        UpdateProgress();
    });
    UpdateData(false);
    setWindowIcon(m_icon);
    setWindowTitle(QStringLiteral("Tavoline (Build Sep 18 2008)"));
    SetStatusText(tr("就绪!"));
}

CConverterDlg::~CConverterDlg()
{
    StopWorkersAndWait();
    // The children outlive this part of the object; their last focus changes are not edits.
    m_fontSizeEdit->removeEventFilter(this);
}

void CConverterDlg::CreateControls()
{
    const QFont font = DialogTemplate::DialogFont();
    const DialogTemplate layout(font);
    setFont(font);

    m_modeGroup = new QButtonGroup(this);
    QList<QWidget *> tabOrder;
    QList<QWidget *> groupBoxes;
    for (const DialogControl &control : DialogControls) {
        QWidget *widget = layout.Create(control, this, "CConverterDlg");
        if (control.kind == C::GroupBox) {
            groupBoxes.append(widget);
        } else if (control.kind != C::Static) {
            tabOrder.append(widget);
        }
        if (control.buddy != 0) {
            static_cast<QLabel *>(widget)->setBuddy(GetDlgItem(control.buddy));
        }
    }
    // Group boxes are drawn behind the controls they frame and take no clicks from them.
    for (QWidget *box : groupBoxes) {
        box->lower();
    }
    for (qsizetype i = 1; i < tabOrder.size(); ++i) {
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    }
    m_controls = tabOrder;

    m_picturePathEdit = findChild<QLineEdit *>(QString::number(IdPicturePath));
    m_sourceFolderEdit = findChild<QLineEdit *>(QString::number(IdSourceFolder));
    m_fillEdit = findChild<QLineEdit *>(QString::number(IdFill));
    m_outputFolderEdit = findChild<QLineEdit *>(QString::number(IdOutputFolder));
    m_fontSizeEdit = findChild<QLineEdit *>(QString::number(IdFontSize));
    m_outputWidthEdit = findChild<QLineEdit *>(QString::number(IdOutputWidth));
    m_infoLine = findChild<QLabel *>(QString::number(IdInfo));
    m_infoLine->setTextFormat(Qt::PlainText);
    m_fillEdit->setValidator(new FillValidator(FillLimit, m_fillEdit));
    m_outputWidthEdit->setMaxLength(OutputWidthDigits);
    m_outputWidthEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_outputWidthEdit));

    // Several fields share a label text; the group they sit in tells them apart.
    m_picturePathEdit->setAccessibleDescription(tr("转换单个文件"));
    m_sourceFolderEdit->setAccessibleDescription(tr("转换多个文件"));
    GetDlgItem(IdChoosePicture)->setAccessibleDescription(tr("转换单个文件: 图片路径"));
    GetDlgItem(IdChooseSource)->setAccessibleDescription(tr("转换多个文件: 图片路径"));
    GetDlgItem(IdChooseOutput)->setAccessibleDescription(tr("批量转换时输出到文件夹"));

    const int modeIds[] = {IdModeHtml, IdModeTable, IdModeTxt};
    for (int mode = 0; mode < 3; ++mode) {
        auto *radio = static_cast<QRadioButton *>(GetDlgItem(modeIds[mode]));
        m_modeGroup->addButton(radio, mode);
        // Reacting to the radio turning on (rather than to clicks) also serves assistive
        // technology, whose "toggle" action checks the radio without clicking it.
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on && !m_showingMembers) {
                OnModeClicked();
            }
        });
    }
    m_fontSizeEdit->installEventFilter(this);

    const auto onClick = [this](int id, void (CConverterDlg::*handler)()) {
        connect(static_cast<QPushButton *>(GetDlgItem(id)), &QPushButton::clicked, this, handler);
    };
    onClick(IdChoosePicture, &CConverterDlg::OnChoosePicture);
    onClick(IdConvert, &CConverterDlg::OnConvert);
    onClick(IdChooseSource, &CConverterDlg::OnChooseSourceFolder);
    onClick(IdChooseOutput, &CConverterDlg::OnChooseOutputFolder);
    onClick(IdPreview, &CConverterDlg::OnPreview);
    onClick(IdBatch, &CConverterDlg::OnBatch);

    const QSize size = layout.ToPixels(DialogSize);
    m_statusBar = new COutputStatusBar(font, this);
    const int barHeight = m_statusBar->sizeHint().height();
    m_statusBar->setGeometry(0, size.height() - barHeight, size.width(), barHeight);
    m_openButton = m_statusBar->OpenButton();
    connect(m_statusBar, &COutputStatusBar::OpenRequested, this, &CConverterDlg::OpenLastOutput);
    setFixedSize(size);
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
        ShowText(m_picturePathEdit, m_picturePath);
        ShowText(m_sourceFolderEdit, GetSourceFolder());
        m_showingMembers = true;
        if (QAbstractButton *radio = m_modeGroup->button(m_mode)) {
            radio->setChecked(true);
        } else if (QAbstractButton *checked = m_modeGroup->checkedButton()) {
            m_modeGroup->setExclusive(false);
            checked->setChecked(false);
            m_modeGroup->setExclusive(true);
        }
        m_showingMembers = false;
        m_fillEdit->setMaxLength(FillLimit);
        ShowText(m_fillEdit, m_fillText);
        ShowText(m_outputFolderEdit, GetOutputFolder());
        ShowText(m_fontSizeEdit, QString::number(m_fontSize));
        ShowText(m_outputWidthEdit, m_outputWidth ? QString::number(*m_outputWidth) : QString());
        return true;
    }

    m_picturePath = m_picturePathEdit->text();
    SetSourceFolder(m_sourceFolderEdit->text());
    m_mode = m_modeGroup->checkedId();
    m_fillText = m_fillEdit->text();
    if (FieldParsing::FillWidth(m_fillText) > FillLimit) {
        Refuse(m_fillEdit, tr("Please enter no more than %1 characters.").arg(FillLimit));
        return false;
    }
    SetOutputFolder(m_outputFolderEdit->text());
    const std::optional<quint32> fontSize =
        FieldParsing::ScanUnsigned(QStringView(m_fontSizeEdit->text()).left(63));
    if (!fontSize) {
        Refuse(m_fontSizeEdit, tr("Please enter a positive integer."));
        return false;
    }
    m_fontSize = *fontSize;
    // Digits only: an empty field is one element per pixel.
    bool number = false;
    const int outputWidth = m_outputWidthEdit->text().toInt(&number);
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
    QMutexLocker locker(&m_sharedLock);
    return m_sourceFolder;
}

QString CConverterDlg::GetOutputFolder() const
{
    QMutexLocker locker(&m_sharedLock);
    return m_outputFolder;
}

void CConverterDlg::SetSourceFolder(const QString &folder)
{
    QMutexLocker locker(&m_sharedLock);
    m_sourceFolder = folder;
}

void CConverterDlg::SetOutputFolder(const QString &folder)
{
    QMutexLocker locker(&m_sharedLock);
    m_outputFolder = folder;
}

QString CConverterDlg::GetLastOutputFolder() const
{
    QMutexLocker locker(&m_sharedLock);
    return LastOutputFolder;
}

QString CConverterDlg::GetLastOutputFile() const
{
    QMutexLocker locker(&m_sharedLock);
    return LastOutputFile;
}

void CConverterDlg::SetLastOutput(const QString &folder, const QString &file)
{
    QMutexLocker locker(&m_sharedLock);
    LastOutputFolder = folder;
    LastOutputFile = file;
}

void CConverterDlg::SetFileManagerLauncher(std::unique_ptr<FileManagerLauncher> launcher)
{
    m_launcher = std::move(launcher);
}

void CConverterDlg::OpenLastOutput()
{
    QString folder;
    QString file;
    {
        QMutexLocker locker(&m_sharedLock);
        folder = LastOutputFolder;
        file = LastOutputFile;
    }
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
    if (watched != m_fontSizeEdit || event->type() != QEvent::FocusOut || m_exchanging || m_inKillFocus) {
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
    m_fillEdit->setEnabled(fillSettings);
    m_fontSizeEdit->setEnabled(fillSettings);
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
        m_infoBefore = m_infoLine->text();
    }
    m_infoLine->setText(tr("正在读取..."));
    m_infoReader->Start(path);
    return 1;
}

void CConverterDlg::TakePicture(const QString &path, int ok, const PictureInfo &info)
{
    if (!ok) {
        m_infoLine->setText(m_infoBefore);
        emit PictureRead(path, 0);
        return;
    }
    // What was typed meanwhile is kept.
    UpdateData(true);
    m_infoLine->setText(QString::asprintf(tr("大小: %d * %d, 格式: %s").toUtf8().constData(),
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
        {
            QMutexLocker locker(&m_sharedLock);
            m_sourceFolder = path;
            m_outputFolder = m_sourceFolder;
        }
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
    m_openWasVisible = m_openButton->isVisible();
    m_openButton->hide();
    m_conversionName = FileName::Display(FileNamePart(m_picturePath));
    m_conversionOutput = m_picturePath + QString::fromLatin1(OutputExtension(m_mode));
    if (!m_conversion->Start(Settings(), m_picturePath, m_conversionOutput)) {
        EndConversion(SingleConversion::Failed);
        return;
    }
    HoldControls();
}

void CConverterDlg::CancelConversion()
{
    m_conversion->Cancel();
    UpdateProgress();
}

void CConverterDlg::EndConversion(SingleConversion::Outcome outcome)
{
    ReleaseControls();
    switch (outcome) {
    case SingleConversion::Converted:
        SetStatusText(m_conversionName + tr(" 转换完成!"));
        SetLastOutput(FolderPart(m_conversionOutput), m_conversionOutput);
        m_openButton->show();
        break;
    case SingleConversion::Failed:
        SetStatusText(m_conversionName + tr(" 转换失败!"));
        SetLastOutput(QString(), QString());
        break;
    case SingleConversion::Cancelled:
        // Nothing was written: the earlier output, and the way to open it, stay.
        SetStatusText(tr("转换已取消!"));
        m_openButton->setVisible(m_openWasVisible);
        break;
    }
}

void CConverterDlg::HoldControls()
{
    m_holding = true;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_progressShown = false;
    m_progressTimer->start(ProgressDelay);
    m_focusBefore = focusWidget(); // set even while the window is not yet active again
    m_heldControls.clear();
    for (QWidget *control : std::as_const(m_controls)) {
        if (control->isEnabled()) {
            m_heldControls.append(control);
            control->setEnabled(false);
        }
    }
}

void CConverterDlg::ReleaseControls()
{
    if (!m_holding)
        return;
    m_holding = false;
    QApplication::restoreOverrideCursor();
    m_progressTimer->stop();
    m_progressShown = false;
    for (const QPointer<QWidget> &control : std::as_const(m_heldControls)) {
        if (control)
            control->setEnabled(true);
    }
    m_heldControls.clear();
    if (m_focusBefore && m_focusBefore->isEnabled() && m_focusBefore->isVisible())
        m_focusBefore->setFocus(Qt::OtherFocusReason);
    m_focusBefore = nullptr;
    UpdateProgress();
}

void CConverterDlg::UpdateProgress()
{
    if (!m_conversion->IsIdle() && m_progressShown) {
        m_statusBar->ShowProgress(m_conversion->RowsDone(), m_conversion->Rows(), true,
                                  m_conversion->IsCancelling());
    } else if (!m_batch->IsIdle() && m_batchEntries >= 0) {
        // Every picture before the one in progress is done.
        m_statusBar->ShowProgress(std::max(m_batchStarted - 1, 0), m_batchEntries, false);
    } else {
        m_statusBar->HideProgress();
    }
}

void CConverterDlg::OnChooseSourceFolder()
{
    UpdateData(true);
    CFolderDialog chooser(tr("路径选择"), tr("请选择待转换的目录"), GetSourceFolder(), false, this);
    if (chooser.DoModal() == 1) {
        {
            QMutexLocker locker(&m_sharedLock);
            m_sourceFolder = chooser.Result();
            m_outputFolder = m_sourceFolder;
        }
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

QPushButton *CConverterDlg::BatchButton() const
{
    return static_cast<QPushButton *>(GetDlgItem(IdBatch));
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
        BatchButton()->setText(tr("中止中..."));
    } else {
        // Stopping: abandon the picture in progress and return to idle at once.
        m_batch->Abandon();
        EndBatch(false, QString());
    }
}

void CConverterDlg::EndBatch(bool completed, const QString &outputFolder)
{
    BatchButton()->setText(tr("转换"));
    m_batchEntries = -1;
    UpdateProgress();
    // During a Convert the Open button stays hidden; its end decides, from what is there then.
    const bool converting = !m_conversion->IsIdle();
    if (completed) {
        SetLastOutput(outputFolder, QString());
        SetStatusText(tr("批量转换完毕!"));
        SetOpenButtonVisible(!converting);
        m_openWasVisible = true;
    } else {
        // A stopped batch keeps its last "正在转换: " text and offers nothing to open.
        SetLastOutput(QString(), QString());
        SetOpenButtonVisible(false);
        m_openWasVisible = false;
    }
}

void CConverterDlg::StopWorkersAndWait()
{
    // Both are abandoned first, so that one bounded wait covers every worker thread.
    const QDeadlineTimer deadline(WorkerRunner::ShutdownTimeout);
    m_infoReader->Cancel();
    m_conversion->Abandon();
    m_batch->Abandon();
    ReleaseControls();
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
