#include "CHtmlCtrl.h"

#include "CHtmlPage.h"
#include "DialogTemplate.h"
#include "PageScripts.h"
#include "PreviewRequestInterceptor.h"
#include "PreviewSchemeHandler.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlScheme>

namespace {
void RegisterScheme(const char *name)
{
    const QByteArray schemeName(name);
    if (!QWebEngineUrlScheme::schemeByName(schemeName).name().isEmpty())
        return;
    QWebEngineUrlScheme scheme(schemeName);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void LockDown(QWebEngineSettings *settings)
{
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    // Without this, a click on a link of an unknown scheme would be handed to the desktop.
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
}
} // namespace

CHtmlCtrl::CHtmlCtrl(QWidget *parent) : QWebEngineView(parent)
{
    // A private off-the-record profile: nothing is written to disk, and its request
    // interceptor and scheme handlers apply to this view alone.
    m_profile = new QWebEngineProfile(this);
    m_profile->setUrlRequestInterceptor(new PreviewRequestInterceptor(m_profile));
    m_schemeHandler = new PreviewSchemeHandler(m_profile);
    m_profile->installUrlSchemeHandler(PreviewSchemeHandler::PageScheme, m_schemeHandler);
    // Installed so that "app:" link clicks reach acceptNavigationRequest (where they are
    // cancelled) instead of being treated as an unknown scheme.
    m_profile->installUrlSchemeHandler(PreviewSchemeHandler::AppScheme, m_schemeHandler);
    LockDown(m_profile->settings());

    m_page = new CHtmlPage(m_profile, this);
    LockDown(m_page->settings());
    setPage(m_page);

    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            m_documentBeforeLoad = m_hasDocument;
            m_hasDocument = false;
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            // An aborted navigation (one that OnBeforeNavigate2 cancelled, too) completes no
            // page: the current document stays.
            m_hasDocument = m_documentBeforeLoad;
            if (m_hasDocument && m_pendingHtml)
                PlaceFragment();
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
        case QWebEngineLoadingInfo::LoadFailedStatus:
            HandleLoadFinished(info.url(), info.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
            break;
        }
    });
}

CHtmlCtrl::~CHtmlCtrl()
{
    // A page must be gone before its profile, which is deleted with the view's children.
    delete m_page;
    m_page = nullptr;
}

void CHtmlCtrl::RegisterSchemes()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    RegisterScheme(PreviewSchemeHandler::PageScheme);
    RegisterScheme(PreviewSchemeHandler::AppScheme);
}

int CHtmlCtrl::ReplaceStatic(int id, QWidget *parent)
{
    if (parent == nullptr)
        return 0;
    QLabel *placeholder = parent->findChild<QLabel *>(QString::number(id), Qt::FindDirectChildrenOnly);
    if (placeholder == nullptr)
        return 0;
    const QRect rect = placeholder->geometry();
    delete placeholder;
    setParent(parent);
    setGeometry(rect);
    DialogTemplate::SetControlId(this, id);
    show();
    return 1;
}

void CHtmlCtrl::LoadBlank(int flag)
{
    m_blankLoaded = flag;
    if (flag)
        m_page->load(QUrl(QStringLiteral("about:blank")));
}

int CHtmlCtrl::ShowHtmlFragment(QByteArray utf8)
{
    m_pendingHtml = std::move(utf8);
    if (!m_blankLoaded || !m_hasDocument)
        return 0;
    PlaceFragment();
    return 1;
}

QUrl CHtmlCtrl::FragmentUrl() const
{
    return m_schemeHandler->PageUrl();
}

void CHtmlCtrl::OnDocumentComplete(const QUrl &)
{
    m_hasDocument = true;
    if (m_pendingHtml)
        PlaceFragment();
}

void CHtmlCtrl::OnBeforeNavigate2(const QUrl &url, QWebEnginePage::NavigationType, bool, bool &cancel)
{
    const QString address = url.toString();
    if (address.startsWith(QLatin1String("app:"), Qt::CaseInsensitive)) {
        OnAppLink(address.mid(4));
        cancel = true;
    }
}

void CHtmlCtrl::OnAppLink(const QString &)
{
}

void CHtmlCtrl::PlaceFragment()
{
    // The fragment becomes the body of a page of our own scheme; loading it replaces the
    // current page, so the document is not there again until that load completes.
    const QUrl url = m_schemeHandler->Publish(std::move(*m_pendingHtml));
    m_pendingHtml.reset();
    m_hasDocument = false;
    m_page->load(url);
}

void CHtmlCtrl::HandleLoadFinished(const QUrl &url, bool ok)
{
    OnDocumentComplete(url);
    emit documentCompleted(url, ok);
    if (!m_hasDocument || url.scheme() != QLatin1String(PreviewSchemeHandler::PageScheme))
        return; // not one of our pages, or OnDocumentComplete has already replaced it
    // Our pages arrive with their body held back (see PreviewSchemeHandler): release it and lay
    // the page out once. This is the host's script in its own world; page scripts stay off.
    // The joining of a long text's nodes is in reveal.js.
    const QString reveal = PageScripts::Reveal(QString::fromLatin1(PreviewSchemeHandler::HoldId));
    const QPointer<CHtmlCtrl> self(this);
    m_page->runJavaScript(reveal, QWebEngineScript::ApplicationWorld, [self, url, ok](const QVariant &) {
        if (self && ok && url == self->FragmentUrl() && self->m_page->url() == url)
            emit self->fragmentShown();
    });
}
