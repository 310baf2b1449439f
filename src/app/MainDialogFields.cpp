#include "MainDialogFields.h"

#include "CConverterDlg.h"
#include "COutputStatusBar.h"
#include "CPictureConverter.h"
#include "DialogTemplate.h"
#include "FieldParsing.h"
#include "OutputMode.h"
#include "SharedFolders.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <algorithm>
#include <limits>

namespace {

void ShowText(QLineEdit *edit, const QString &text)
{
    // Only a changed text is set, so the caret and selection of an unchanged field stay.
    if (edit->text() != text) {
        edit->setText(text);
    }
}

} // namespace

MainDialogFields::MainDialogFields(QDialog *dialog, const MainDialogControls &ui, SharedFolders &folders)
    : m_dialog(dialog), m_ui(ui), m_folders(folders), m_modeGroup(new QButtonGroup(this))
{
    for (int mode = 0; mode < 3; ++mode) {
        QRadioButton *radio = m_ui.modes[mode];
        m_modeGroup->addButton(radio, mode);
        // Reacting to the radio turning on (rather than to clicks) also serves assistive
        // technology, whose "toggle" action checks the radio without clicking it.
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on && !m_showingMembers) {
                OnModeChosen();
            }
        });
    }
    m_ui.fill->setMaxLength(FillLimit);
    m_ui.fontSize->installEventFilter(this);
}

MainDialogFields::~MainDialogFields()
{
    m_ui.fontSize->removeEventFilter(this);
}

bool MainDialogFields::Exchange(bool load)
{
    if (!load) {
        ShowText(m_ui.picturePath, m_picturePath);
        ShowText(m_ui.sourceFolder, m_folders.Source());
        m_showingMembers = true;
        if (QAbstractButton *radio = m_modeGroup->button(m_mode)) {
            radio->setChecked(true);
        } else if (QAbstractButton *checked = m_modeGroup->checkedButton()) {
            m_modeGroup->setExclusive(false);
            checked->setChecked(false);
            m_modeGroup->setExclusive(true);
        }
        m_showingMembers = false;
        ShowText(m_ui.fill, m_fillText);
        ShowText(m_ui.outputFolder, m_folders.Output());
        ShowText(m_ui.fontSize, QString::number(m_fontSize));
        ShowText(m_ui.outputWidth, m_outputWidth ? QString::number(*m_outputWidth) : QString());
        return true;
    }

    m_picturePath = m_ui.picturePath->text();
    m_folders.SetSource(m_ui.sourceFolder->text());
    m_mode = m_modeGroup->checkedId();
    m_fillText = m_ui.fill->text();
    if (FieldParsing::FillWidth(m_fillText) > FillLimit) {
        Refuse(m_ui.fill, CConverterDlg::tr("Please enter no more than %1 characters.").arg(FillLimit));
        return false;
    }
    m_folders.SetOutput(m_ui.outputFolder->text());
    const std::optional<quint32> fontSize =
        FieldParsing::ScanUnsigned(QStringView(m_ui.fontSize->text()).left(63));
    if (!fontSize) {
        Refuse(m_ui.fontSize, CConverterDlg::tr("Please enter a positive integer."));
        return false;
    }
    m_fontSize = *fontSize;
    // Below 2 px a picture is invisible. Every command loads the fields first, so the floor holds
    // whichever way it is reached, also by its shortcut while the field keeps the focus.
    if (m_fontSize < MinFontSize) {
        m_fontSize = MinFontSize;
        ShowText(m_ui.fontSize, QString::number(m_fontSize));
    }
    // Digits only: an empty field is one element per pixel.
    bool number = false;
    const int outputWidth = m_ui.outputWidth->text().toInt(&number);
    m_outputWidth = number ? std::optional<int>(outputWidth) : std::nullopt;
    return true;
}

ConversionSettings MainDialogFields::Settings() const
{
    // A size typed as a negative number wraps around to a large one, which the converter's int
    // would turn negative again.
    const quint32 fontSize = std::clamp<quint32>(m_fontSize, MinFontSize, std::numeric_limits<int>::max());
    ConversionSettings settings(m_mode, m_fillText, static_cast<int>(fontSize));
    settings.outputWidth = m_outputWidth.value_or(0);
    settings.frames =
        m_ui.allFrames->isChecked() ? CPictureConverter::AllFrames : CPictureConverter::FirstFrame;
    settings.maxPixels = ConversionSettings::MaxPixelsFromEnvironment();
    return settings;
}

bool MainDialogFields::CheckFill()
{
    if (m_mode == HtmlText && m_fillText.isEmpty()) {
        m_ui.statusBar->SetText(CConverterDlg::tr("填充字符不能为空!"));
        return false;
    }
    return true;
}

bool MainDialogFields::CheckOutputWidth()
{
    if (m_outputWidth && *m_outputWidth <= 0) {
        m_ui.statusBar->SetText(CConverterDlg::tr("输出宽度必须大于0!"));
        return false;
    }
    return true;
}

void MainDialogFields::Refuse(QLineEdit *field, const QString &message)
{
    m_refusing = true;
    QMessageBox box(QMessageBox::Warning, DialogTemplate::MessageCaption(), message, QMessageBox::Ok,
                    m_dialog);
    box.exec();
    m_refusing = false;
    m_dialog->activateWindow();
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

bool MainDialogFields::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_ui.fontSize || event->type() != QEvent::FocusOut || m_refusing || m_inFocusOut) {
        return QObject::eventFilter(watched, event);
    }
    // Only the focus moving inside the window means the field was left; the window losing
    // activation (another program, a menu, closing) does not.
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || !m_dialog->isVisible()) {
        return QObject::eventFilter(watched, event);
    }
    // The edit finishes its own focus-out first, so a refusal can select its text afterwards.
    m_inFocusOut = true;
    QCoreApplication::sendEvent(watched, event);
    m_inFocusOut = false;
    OnFontSizeLeft();
    return true;
}

void MainDialogFields::OnModeChosen()
{
    Exchange(true);
    const bool fillSettings = m_mode == HtmlText;
    m_ui.fill->setEnabled(fillSettings);
    m_ui.fontSize->setEnabled(fillSettings);
}

void MainDialogFields::OnFontSizeLeft()
{
    // Loading raises a size below the floor, and shows it.
    Exchange(true);
}
