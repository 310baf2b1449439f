/*
 * Builds the main dialog from a table of controls laid out in fixed units. Each entry becomes a
 * child widget through DialogTemplate. Group boxes are sent to the back, labels get their buddies,
 * and the other controls are chained for Tab in table order. The typed pointers are then looked up
 * by the control id as a direct child's object name. Fields get their validators and accessible
 * descriptions, and the status bar is pinned to the bottom of the fixed-size dialog.
 */
#include "MainDialogControls.h"

#include "CConverterDlg.h"
#include "COutputStatusBar.h"
#include "DialogTemplate.h"
#include "FillValidator.h"
#include "OutputMode.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace {
using C = DialogControl;

// In the same units as the table's coordinates; the layout below turns it into pixels.
constexpr QSize DialogSize(287, 199);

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
    {CConverterDlg::IdAllFrames, C::AutoCheckBox, QT_TRANSLATE_NOOP("CConverterDlg", "全部帧"), 143, 149, 72, 10, C::NoStyle, 0},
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

} // namespace

// The pointers returned are to children of dialog, so they live as long as the dialog.
MainDialogControls MainDialogControls::Create(QDialog *dialog)
{
    const QFont font = DialogTemplate::DialogFont();
    const DialogTemplate layout(font);
    dialog->setFont(font);

    MainDialogControls ui;
    QList<QWidget *> groupBoxes;
    // Searches direct children only, so widgets nested inside the status bar are never matched; it
    // gives null when no child has that name.
    const auto item = [dialog](int id) {
        return dialog->findChild<QWidget *>(QString::number(id), Qt::FindDirectChildrenOnly);
    };
    // Creation follows table order, and every static with a buddy comes after the field it names,
    // so item() already finds that field.
    for (const DialogControl &control : DialogControls) {
        QWidget *widget = layout.Create(control, dialog, "CConverterDlg");
        // Group boxes and statics take no Tab stop; every other kind joins tabOrder in the order
        // it is listed.
        if (control.kind == C::GroupBox) {
            groupBoxes.append(widget);
        } else if (control.kind != C::Static) {
            ui.tabOrder.append(widget);
        }
        if (control.buddy != 0) {
            // The cast relies on a control with a buddy having been created as a QLabel; in the
            // table only Static entries carry a buddy.
            static_cast<QLabel *>(widget)->setBuddy(item(control.buddy));
        }
    }
    // Group boxes are drawn behind the controls they frame and take no clicks from them.
    for (QWidget *box : groupBoxes) {
        // lower() puts each box beneath all its siblings; the three boxes do not overlap, so their
        // order among themselves does not matter.
        box->lower();
    }
    // Links consecutive pairs, so Tab runs from the picture path to the Preview button in table
    // order; three controls would give two links.
    for (qsizetype i = 1; i < ui.tabOrder.size(); ++i) {
        QWidget::setTabOrder(ui.tabOrder[i - 1], ui.tabOrder[i]);
    }

    // T is deduced from each member's own pointer type, so every cast matches the member it fills,
    // and an id with no widget leaves that member null.
    const auto take = [&item]<typename T>(T *&field, int id) { field = static_cast<T *>(item(id)); };
    take(ui.picturePath, CConverterDlg::IdPicturePath);
    take(ui.choosePicture, CConverterDlg::IdChoosePicture);
    take(ui.convert, CConverterDlg::IdConvert);
    take(ui.sourceFolder, CConverterDlg::IdSourceFolder);
    take(ui.chooseSource, CConverterDlg::IdChooseSource);
    take(ui.batch, CConverterDlg::IdBatch);
    take(ui.modes[HtmlText], CConverterDlg::IdModeHtml);
    take(ui.modes[HtmlTable], CConverterDlg::IdModeTable);
    take(ui.modes[Txt], CConverterDlg::IdModeTxt);
    take(ui.fill, CConverterDlg::IdFill);
    take(ui.outputFolder, CConverterDlg::IdOutputFolder);
    take(ui.chooseOutput, CConverterDlg::IdChooseOutput);
    take(ui.fontSize, CConverterDlg::IdFontSize);
    take(ui.info, CConverterDlg::IdInfo);
    take(ui.preview, CConverterDlg::IdPreview);
    take(ui.outputWidth, CConverterDlg::IdOutputWidth);
    take(ui.allFrames, CConverterDlg::IdAllFrames);
    // Plain text, so whatever is set on it is never read as rich text.
    ui.info->setTextFormat(Qt::PlainText);
    // The validator counts width, not characters, which a maximum length alone could not do: a
    // limit of 4 admits four ASCII characters or two wide ones.
    ui.fill->setValidator(new FillValidator(CConverterDlg::FillLimit, ui.fill));
    // The maximum length bounds the digit count, and the pattern admits only ASCII digits (the
    // empty field too), so no sign or blank is ever accepted.
    ui.outputWidth->setMaxLength(CConverterDlg::OutputWidthDigits);
    ui.outputWidth->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), ui.outputWidth));

    // Several fields share a label text; the group they sit in tells them apart.
    ui.picturePath->setAccessibleDescription(CConverterDlg::tr("转换单个文件"));
    ui.sourceFolder->setAccessibleDescription(CConverterDlg::tr("转换多个文件"));
    // All three choose buttons show the same "...", so each description names the field that
    // button fills.
    ui.choosePicture->setAccessibleDescription(CConverterDlg::tr("转换单个文件: 图片路径"));
    ui.chooseSource->setAccessibleDescription(CConverterDlg::tr("转换多个文件: 图片路径"));
    ui.chooseOutput->setAccessibleDescription(CConverterDlg::tr("批量转换时输出到文件夹"));

    // The bar is placed inside the converted size rather than added below it, and the dialog is
    // then fixed at that size.
    const QSize size = layout.ToPixels(DialogSize);
    ui.statusBar = new COutputStatusBar(font, dialog);
    // The hint comes from the font handed to the bar, so its height follows the dialog font.
    const int barHeight = ui.statusBar->sizeHint().height();
    ui.statusBar->setGeometry(0, size.height() - barHeight, size.width(), barHeight);
    dialog->setFixedSize(size);
    return ui;
}
