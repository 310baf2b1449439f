#pragma once

#include "EventWait.h"

#include <QString>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <memory>
#include <utility>

// Runs a test's own script in the page's isolated world (which runs with page scripts off) and
// waits for its result; a warning names a script whose result did not come within waitMs.
inline QVariant Evaluate(QWebEnginePage *page, const QString &script, int waitMs = 60000)
{
    auto state = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [state](const QVariant &value) {
        state->first = true;
        state->second = value;
    });
    if (!WaitUntil([&] { return state->first; }, waitMs))
        qWarning("script result did not arrive: %s", qPrintable(script));
    return state->second;
}
