#pragma once

#include <QDialog>

// The About box (dialog 100): icon, version line and an OK button.
class CAboutBox : public QDialog
{
    Q_OBJECT

public:
    enum ControlId
    {
        IdOk = 1,
    };

    explicit CAboutBox(QWidget *owner = nullptr);
};
