#pragma once

#include <QList>

class COutputStatusBar;
class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

// The main dialog's controls (dialog 102), made from its layout table in dialog units: each a direct
// child whose object name is its id, in tab order, group boxes behind the controls they frame, labels
// the buddies of their fields, the status bar along the bottom and the dialog's size fixed; then
// reached by name.
struct MainDialogControls
{
    QLineEdit *picturePath = nullptr;
    QPushButton *choosePicture = nullptr;
    QPushButton *convert = nullptr;
    QLineEdit *sourceFolder = nullptr;
    QPushButton *chooseSource = nullptr;
    QPushButton *batch = nullptr;
    QRadioButton *modes[3] = {}; // by OutputMode
    QLineEdit *fill = nullptr;
    QLineEdit *outputFolder = nullptr;
    QPushButton *chooseOutput = nullptr;
    QLineEdit *fontSize = nullptr;
    QLabel *info = nullptr;
    QPushButton *preview = nullptr;
    QLineEdit *outputWidth = nullptr;
    QCheckBox *allFrames = nullptr; // every frame of an animation, not only the first
    COutputStatusBar *statusBar = nullptr;
    QList<QWidget *> tabOrder; // every control that takes input

    static MainDialogControls Create(QDialog *dialog);
};
