/*
 * Blocks every web engine request whose scheme is not the preview's page scheme, about or data.
 */
#include "PreviewRequestInterceptor.h"

#include "PreviewSchemeHandler.h"

PreviewRequestInterceptor::PreviewRequestInterceptor(QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent)
{
}

bool PreviewRequestInterceptor::IsAllowed(const QUrl &url)
{
    const QString scheme = url.scheme();
    return scheme == QLatin1String(PreviewSchemeHandler::PageScheme) || scheme == QLatin1String("about") ||
           scheme == QLatin1String("data");
}

void PreviewRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    // A request that passes is left untouched and goes on as usual.
    if (!IsAllowed(info.requestUrl()))
        info.block(true);
}
