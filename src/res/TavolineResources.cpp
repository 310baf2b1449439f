#include "TavolineResources.h"

QString TavolineResources::IconPath()
{
    return QStringLiteral(":/tavoline/tavoline.png");
}

QIcon TavolineResources::Icon()
{
    return QIcon(IconPath());
}
