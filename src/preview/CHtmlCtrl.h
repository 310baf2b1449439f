#pragma once

#include <QByteArray>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <optional>

class QWebEngineProfile;
class CHtmlPage;
class PreviewSchemeHandler;

// An HTML view that takes the place of a placeholder control and shows an HTML fragment as the
// body of an empty page. Page scripts are off and nothing outside the view's own pages is
// loaded. Links to "app:" addresses (any letter case) never navigate: OnAppLink gets the rest
// of the address instead.
//
// The fragment is served by the view's own URL scheme, so its size has no limit and its bytes
// reach the page's parser unchanged (no quoting that fill characters could break out of).
//
// RegisterSchemes() must run before the QApplication is constructed.
class CHtmlCtrl : public QWebEngineView
{
    Q_OBJECT
public:
    explicit CHtmlCtrl(QWidget *parent = nullptr);
    ~CHtmlCtrl() override;

    // Registers the view's page scheme and the "app" link scheme with the web engine and asks for
    // the shared GL contexts it needs. Call in main() (and in tests) before constructing the
    // QApplication; later calls do nothing more.
    static void RegisterSchemes();

    // Takes the place and id of the static control (QLabel) with that id among parent's
    // children, deleting it. Returns 1, or 0 when there is no such control.
    int ReplaceStatic(int id, QWidget *parent);
    // Stores the flag; when it is set, loads the empty page "about:blank".
    void LoadBlank(int flag);
    // Shows the UTF-8 fragment as the body of the page. When the page is not ready yet (no blank
    // page requested, or still loading), the fragment waits (replacing an earlier waiting one)
    // and 0 is returned; it is shown when the page completes. Returns 1 when it was placed.
    int ShowHtmlFragment(QByteArray utf8);

    int BlankLoaded() const { return m_blankLoaded; }
    bool HasDocument() const { return m_hasDocument; }
    bool HasPendingHtml() const { return m_pendingHtml.has_value(); }
    // Address of the page that shows the last placed fragment; empty before the first.
    QUrl FragmentUrl() const;

    // Called on every finished load: records that a document is there and shows a waiting fragment.
    virtual void OnDocumentComplete(const QUrl &url);
    // Called before every navigation; sets cancel for "app:" addresses after calling OnAppLink.
    virtual void OnBeforeNavigate2(const QUrl &url, QWebEnginePage::NavigationType type, bool isMainFrame,
                                   bool &cancel);
    // Gets the address of a clicked "app:" link without its first four characters. Does nothing here.
    virtual void OnAppLink(const QString &rest);

signals:
    // After OnDocumentComplete has handled a finished load.
    void documentCompleted(const QUrl &url, bool ok);
    // The page showing the placed fragment has finished loading and is laid out.
    void fragmentShown();

private:
    void PlaceFragment();
    void HandleLoadFinished(const QUrl &url, bool ok);

    QWebEngineProfile *m_profile = nullptr;
    PreviewSchemeHandler *m_schemeHandler = nullptr;
    CHtmlPage *m_page = nullptr;
    bool m_hasDocument = false;
    bool m_documentBeforeLoad = false;
    int m_blankLoaded = 0;
    std::optional<QByteArray> m_pendingHtml;
};
