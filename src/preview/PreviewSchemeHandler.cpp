#include "PreviewSchemeHandler.h"

#include "PageDevice.h"

#include <QWebEngineUrlRequestJob>

namespace {
// No doctype: like about:blank the page renders in quirks mode, as the fragments expect.
// The policy is a second guard behind the request interceptor: nothing is fetched, no script
// runs. The page's own style keeps rows from wrapping; the fragment's bytes are the body as they
// are. The hold style keeps the body from being laid out again and again while a large
// fragment streams in (that costs time quadratic in its size); CHtmlCtrl removes it when the
// load has finished.
const QByteArray PageHead =
    QByteArrayLiteral("<html><head><meta charset=\"utf-8\">"
                      "<meta http-equiv=\"Content-Security-Policy\" "
                      "content=\"default-src 'none'; style-src 'unsafe-inline'; img-src data:\">"
                      "<style id=\"") +
    PreviewSchemeHandler::HoldId +
    // Rows never wrap, whatever the fill: a browser may break a run of CJK characters anywhere.
    QByteArrayLiteral("\">body{display:none}</style><style>body{white-space:nowrap}</style></head><body>");
const QByteArray PageTail = QByteArrayLiteral("</body></html>");
} // namespace

PreviewSchemeHandler::PreviewSchemeHandler(QObject *parent) : QWebEngineUrlSchemeHandler(parent)
{
}

QUrl PreviewSchemeHandler::Publish(QByteArray utf8Fragment)
{
    m_fragment = std::move(utf8Fragment);
    ++m_generation;
    return PageUrl();
}

QUrl PreviewSchemeHandler::PageUrl() const
{
    if (m_generation == 0)
        return QUrl();
    return QUrl(QString::fromLatin1(PageScheme) + QStringLiteral(":preview/") +
                QString::number(m_generation));
}

void PreviewSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    if (m_generation == 0 || url.scheme() != QLatin1String(PageScheme) ||
        url.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery) != PageUrl()) {
        job->fail(url.scheme() == QLatin1String(AppScheme) ? QWebEngineUrlRequestJob::RequestDenied
                                                           : QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The job owns the device; the fragment's bytes are shared with m_fragment.
    job->reply(QByteArrayLiteral("text/html"), new PageDevice({PageHead, m_fragment, PageTail}, job));
}
