#pragma once

#include <QIcon>
#include <QString>

// Access to the resources compiled into the program.
class TavolineResources
{
public:
    // Resource path of icon 128, the program icon (128 x 128 PNG).
    static QString IconPath();
    // Icon 128 as an icon for windows and dialogs.
    static QIcon Icon();
};
