/*
 * Turns dialog-unit layouts into pixel geometry and builds Qt widgets from template entries. The
 * constructor measures the given font once into a base width and a base height. Every ToPixels
 * variant scales by those bases through a rounding multiply-divide. Create picks a widget class by
 * the entry's kind and applies its style bits. It then sets the stored font, places the widget
 * through ToPixels and tags it with its id.
 */
#include "DialogTemplate.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {
// The rounding integer scaling the dialog manager uses.
int MulDiv(int value, int numerator, int denominator)
{
    // Widened to 64 bits, so value * numerator cannot overflow an int before the division.
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    // Rounds half away from zero: MulDiv(5, 7, 4) gives (35 + 2) / 4 = 9, and MulDiv(-5, 7, 4)
    // gives (-35 - 2) / 4 = -9.
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}
} // namespace

DialogTemplate::DialogTemplate(const QFont &font) : m_font(font)
{
    const QFontMetrics metrics(font);
    // Average width measured over the alphabet, rounded, as the dialog manager measures it.
    const int alphabet =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The alphabet has 52 letters, so this is its average advance, rounded: 364 pixels give 364 /
    // 26 = 14, then (14 + 1) / 2 = 7. qMax keeps both bases at least 1.
    m_baseX = qMax(1, (alphabet / 26 + 1) / 2);
    m_baseY = qMax(1, metrics.height());
}

QFont DialogTemplate::DialogFont()
{
    QFont font = QApplication::font();
    font.setPointSize(9);
    return font;
}

int DialogTemplate::ToPixelsX(int du) const
{
    // Four units per base width: with m_baseX 7, 10 du gives (70 + 2) / 4 = 18 pixels.
    return MulDiv(du, m_baseX, 4);
}

int DialogTemplate::ToPixelsY(int du) const
{
    // Eight units per base height: with m_baseY 15, 10 du gives (150 + 4) / 8 = 19 pixels.
    return MulDiv(du, m_baseY, 8);
}

QRect DialogTemplate::ToPixels(int x, int y, int cx, int cy) const
{
    return QRect(ToPixelsX(x), ToPixelsY(y), ToPixelsX(cx), ToPixelsY(cy));
}

QSize DialogTemplate::ToPixels(QSize du) const
{
    return QSize(ToPixelsX(du.width()), ToPixelsY(du.height()));
}

void DialogTemplate::SetControlId(QWidget *widget, int id)
{
    widget->setObjectName(QString::number(id));
    widget->setProperty("controlId", id);
}

QWidget *DialogTemplate::Create(const DialogControl &control, QWidget *parent, const char *context) const
{
    // Without a context, the text is taken as UTF-8 unchanged; with one, the context is the scope
    // the translation is looked up in.
    const QString text =
        context ? QCoreApplication::translate(context, control.text) : QString::fromUtf8(control.text);
    QWidget *widget = nullptr;
    switch (control.kind) {
    case DialogControl::Edit: {
        auto *edit = new QLineEdit(parent);
        edit->setReadOnly(control.style & DialogControl::ReadOnly);
        // Drops go to the dialog, which takes files; the edits take no dragged text.
        edit->setAcceptDrops(false);
        widget = edit;
        break;
    }
    case DialogControl::PushButton:
    case DialogControl::DefPushButton: {
        auto *button = new QPushButton(text, parent);
        button->setFlat(control.style & DialogControl::Flat);
        // Only a template's default button is the default; a focused button takes Enter through
        // its dialog, which presses whichever button has the focus.
        button->setAutoDefault(false);
        button->setDefault(control.kind == DialogControl::DefPushButton);
        widget = button;
        break;
    }
    case DialogControl::AutoRadio: {
        auto *radio = new QRadioButton(text, parent);
        radio->setAutoExclusive(true);
        widget = radio;
        break;
    }
    case DialogControl::AutoCheckBox:
        widget = new QCheckBox(text, parent);
        break;
    case DialogControl::GroupBox:
        widget = new QGroupBox(text, parent);
        // A group box only frames other controls, so it is kept out of the focus chain.
        widget->setFocusPolicy(Qt::NoFocus);
        break;
    case DialogControl::Static: {
        auto *label = new QLabel(text, parent);
        // Wrapping lets a long static text use the control's full height instead of running past
        // its width on one line.
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        widget = label;
        break;
    }
    case DialogControl::Icon: {
        auto *label = new QLabel(parent);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        widget = label;
        break;
    }
    }
    // Each control gets the same font its dialog units were measured with, so text and geometry
    // agree.
    widget->setFont(m_font);
    QRect rect = ToPixels(control.x, control.y, control.cx, control.cy);
    if (control.kind == DialogControl::Icon) {
        // An icon control takes the size of the icon it shows.
        rect.setSize(QSize(32, 32));
    }
    widget->setGeometry(rect);
    // Controls marked -1 keep Qt's default object name and get no controlId property.
    if (control.id != -1) {
        SetControlId(widget, control.id);
    }
    return widget;
}

QString DialogTemplate::MessageCaption()
{
    // completeBaseName drops only the last suffix, so an executable named a.b.exe gives the
    // caption a.b.
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}
