#pragma once

#include <QProcessEnvironment>
#include <sys/types.h>

// Whether the preview's web engine can start in this process. Its browser processes run in a
// sandbox that refuses to start for root: the engine then ends the whole program. Only the user
// can turn the sandbox off (QTWEBENGINE_DISABLE_SANDBOX, or --no-sandbox among
// QTWEBENGINE_CHROMIUM_FLAGS); the program never does it on its own, it refuses the preview and
// says why.
class EngineSandbox
{
public:
    // True when the engine would refuse to start for a user of effective id uid with environment.
    static bool RefusesToStart(uid_t uid, const QProcessEnvironment &environment);
    // The same for this process.
    static bool RefusesToStart();
};
