#pragma once

#include <QWebEnginePage>

class CHtmlCtrl;

// The page behind a CHtmlCtrl: every navigation, including link clicks, is offered to the
// control's OnBeforeNavigate2, which may cancel it.
class CHtmlPage : public QWebEnginePage
{
    Q_OBJECT
public:
    CHtmlPage(QWebEngineProfile *profile, CHtmlCtrl *ctrl);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;

private:
    CHtmlCtrl *m_ctrl;
};
