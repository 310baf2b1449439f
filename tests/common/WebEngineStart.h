#pragma once
// What every test that starts the web engine does before its application object exists.
#include "CHtmlCtrl.h"

#include <QtGlobal>

enum class TestSandbox
{
    Off, // tests may run as root, where the engine's sandbox does not start
    On,  // whatever the environment the test was started from says
};

// Registers the preview's schemes, which the engine takes only before the application object, and
// sets the sandbox up. Call it from the test class's static initMain().
inline void StartWebEngineTest(TestSandbox sandbox = TestSandbox::Off)
{
    if (sandbox == TestSandbox::Off) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    } else {
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    }
    CHtmlCtrl::RegisterSchemes();
}
