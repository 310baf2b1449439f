/*
 * Builds the About box from a table of control descriptions that DialogTemplate turns into widgets
 * with the dialog font. The icon label gets the program icon drawn at its own size, the OK button
 * accepts the dialog, and the window's fixed size is converted with the same template, so it
 * scales with the controls.
 */
#include "CAboutBox.h"

#include "DialogTemplate.h"
#include "TavolineResources.h"

#include <QLabel>
#include <QPushButton>
#include <iterator>

namespace {
constexpr QSize AboutSize(235, 55);

// Each row gives id, kind, text, position, size and style, in the template's units; -1 marks
// controls that nothing looks up.
constexpr DialogControl AboutControls[] = {
    {-1, DialogControl::Icon, "", 11, 17, 20, 20, DialogControl::NoStyle, 0},
    {-1, DialogControl::Static, QT_TRANSLATE_NOOP("CAboutBox", "Tavoline Version 1.0"), 40, 10, 119, 8,
     DialogControl::NoStyle, 0},
    {CAboutBox::IdOk, DialogControl::DefPushButton, QT_TRANSLATE_NOOP("CAboutBox", "确定"), 178, 7, 50, 16,
     DialogControl::NoStyle, 0},
};
} // namespace

CAboutBox::CAboutBox(QWidget *owner) : QDialog(owner)
{
    const QFont font = DialogTemplate::DialogFont();
    const DialogTemplate layout(font);
    setFont(font);
    setWindowTitle(tr("关于 Tavoline"));
    setWindowIcon(TavolineResources::Icon());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    for (const DialogControl &control : AboutControls) {
        QWidget *widget = layout.Create(control, this, "CAboutBox");
        if (control.kind == DialogControl::Icon) {
            // The pixmap is drawn at the widget's created size, so the icon fills exactly the box
            // the template gave it.
            static_cast<QLabel *>(widget)->setPixmap(TavolineResources::Icon().pixmap(widget->size()));
        } else if (control.id == IdOk) {
            connect(static_cast<QPushButton *>(widget), &QPushButton::clicked, this, &QDialog::accept);
        }
    }
    setFixedSize(layout.ToPixels(AboutSize));
}
