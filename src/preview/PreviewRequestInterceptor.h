#pragma once

#include <QWebEngineUrlRequestInterceptor>

// Lets through only requests for the preview's own pages and inline data: nothing is fetched
// from the network or the file system, whatever the shown content links to or embeds.
class PreviewRequestInterceptor : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    explicit PreviewRequestInterceptor(QObject *parent = nullptr);

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;
    static bool IsAllowed(const QUrl &url);
};
