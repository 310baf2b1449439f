#pragma once

#include "ConversionSettings.h"
#include "MainDialogControls.h"

#include <QObject>
#include <QString>
#include <optional>

class QButtonGroup;
class QDialog;
class QLineEdit;
class SharedFolders;

// The data exchange between the main dialog's fields and the settings they stand for. Load reads
// the fields in tab order and stops at the first refused one (a message box, then the focus and the
// whole text on the field); show puts the settings into the fields, touching only changed texts so a
// caret or selection stays. The folders are SharedFolders', which the batch reads.
//
// Two fields act on their own: choosing a mode enables the fill and font size for html only, and
// leaving the font size inside the window loads it. Loading raises a font size below 2 to 2 and
// shows it, so no command ever converts with a smaller one.
class MainDialogFields : public QObject
{
    Q_OBJECT

public:
    // The fill field takes one character of width 2 (CJK) or two of width 1 (ASCII).
    static constexpr int FillLimit = 2;
    // The smallest font size a conversion is given, in pixels.
    static constexpr quint32 MinFontSize = 2;

    MainDialogFields(QDialog *dialog, const MainDialogControls &ui, SharedFolders &folders);
    // Must go while the controls still live: a control's last focus change is no edit.
    ~MainDialogFields() override;

    // load = true reads the fields; false when one was refused (fields before it are loaded, later
    // ones keep their values). load = false shows the settings and returns true.
    bool Exchange(bool load);

    QString PicturePath() const { return m_picturePath; }
    void SetPicturePath(const QString &path) { m_picturePath = path; }
    int Mode() const { return m_mode; }
    QString FillText() const { return m_fillText; }
    quint32 FontSize() const { return m_fontSize; }
    // Elements per row; nothing when the field is empty (one element per pixel). 0 is kept as typed:
    // CheckOutputWidth refuses it.
    std::optional<int> OutputWidth() const { return m_outputWidth; }
    // Mode, fill, font size and output width as a conversion takes them.
    ConversionSettings Settings() const;

    // The checks the commands share: each says in the status bar what is wrong and returns false.
    // An html conversion needs a fill.
    bool CheckFill();
    // An output width, when given, is above 0.
    bool CheckOutputWidth();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Refuse(QLineEdit *field, const QString &message);
    void OnModeChosen();
    void OnFontSizeLeft();

    QDialog *m_dialog;
    MainDialogControls m_ui;
    SharedFolders &m_folders;
    QButtonGroup *m_modeGroup;

    QString m_picturePath;
    int m_mode = 0;
    QString m_fillText = QStringLiteral("0");
    quint32 m_fontSize = 10;
    std::optional<int> m_outputWidth;

    bool m_refusing = false;       // a refusal box is up: focus changes are not edits
    bool m_inFocusOut = false;     // the font size edit is handling its own focus-out
    bool m_showingMembers = false; // the radios follow the mode setting, not the user
};
