#include "CHtmlPage.h"

#include "CHtmlCtrl.h"

CHtmlPage::CHtmlPage(QWebEngineProfile *profile, CHtmlCtrl *ctrl)
    : QWebEnginePage(profile, ctrl), m_ctrl(ctrl)
{
}

bool CHtmlPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    bool cancel = false;
    m_ctrl->OnBeforeNavigate2(url, type, isMainFrame, cancel);
    return !cancel;
}

void CHtmlPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &)
{
    // The shown content is data, not a program: its console output (policy reports) is not wanted.
}
