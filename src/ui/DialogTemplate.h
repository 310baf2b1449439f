#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

class QWidget;

// One control of a dialog template. Positions and sizes are in dialog units.
struct DialogControl
{
    enum Kind
    {
        Edit,
        PushButton,
        DefPushButton,
        AutoRadio,
        AutoCheckBox,
        GroupBox,
        Static,
        Icon,
    };
    enum Style : unsigned
    {
        NoStyle = 0,
        ReadOnly = 1u << 0,
        Flat = 1u << 1,
        Group = 1u << 2, // starts a radio group
    };

    int id; // -1 for controls that are never addressed
    Kind kind;
    const char *text; // UTF-8
    int x, y, cx, cy;
    unsigned style;
    int buddy; // id of the field this static names, 0 for none
};

// Turns dialog templates into widgets. Dialog units become pixels through the dialog font, as the
// dialogs were designed: x px = x du * average character width / 4, y px = y du * height / 8.
class DialogTemplate
{
public:
    explicit DialogTemplate(const QFont &font);

    // The font every Tavoline dialog uses: the application font at 9 points.
    static QFont DialogFont();

    int ToPixelsX(int du) const;
    int ToPixelsY(int du) const;
    QRect ToPixels(int x, int y, int cx, int cy) const;
    QSize ToPixels(QSize du) const;

    // Creates the control as a child of parent, placed and labelled as the template says. A control
    // with an id gets it as object name (so tests find it with findChild) and as "controlId" property.
    // With a context, the text is translated in it (the table marks its texts QT_TRANSLATE_NOOP).
    QWidget *Create(const DialogControl &control, QWidget *parent, const char *context = nullptr) const;

    // Gives the widget its numeric id as object name and "controlId" property.
    static void SetControlId(QWidget *widget, int id);
    // The caption of the program's message boxes: the executable's name without extension.
    static QString MessageCaption();

private:
    QFont m_font;
    int m_baseX; // average character width
    int m_baseY; // character height
};
