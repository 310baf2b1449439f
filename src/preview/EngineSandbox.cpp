#include "EngineSandbox.h"

#include <QStringList>
#include <unistd.h>

bool EngineSandbox::RefusesToStart(uid_t uid, const QProcessEnvironment &environment)
{
    if (uid != 0)
        return false;
    // The engine takes the variable's presence, whatever its value, as the sandbox turned off.
    if (environment.contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX")))
        return false;
    const QStringList flags =
        environment.value(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")).split(u' ', Qt::SkipEmptyParts);
    return !flags.contains(QStringLiteral("--no-sandbox"));
}

bool EngineSandbox::RefusesToStart()
{
    return RefusesToStart(geteuid(), QProcessEnvironment::systemEnvironment());
}
