/*
 * Builds the program icon's resource path for each size and collects all six sizes into one QIcon.
 */
#include "TavolineResources.h"

QString TavolineResources::IconPath(int size)
{
    return QStringLiteral(":/tavoline/icons/io.github.tavoline.Tavoline-%1.png").arg(size);
}

QIcon TavolineResources::Icon()
{
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        icon.addFile(IconPath(size), QSize(size, size));
    }
    return icon;
}
