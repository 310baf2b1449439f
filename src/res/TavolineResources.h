#pragma once

#include <QIcon>
#include <QString>

// Access to the resources compiled into the program.
class TavolineResources
{
public:
    // Resource path of the program icon at size x size pixels (16, 32, 48, 64, 128 or 256), rendered
    // from the artwork the desktop installs as the scalable icon.
    static QString IconPath(int size = 128);
    // The program icon in every size, for windows and dialogs.
    static QIcon Icon();
};
