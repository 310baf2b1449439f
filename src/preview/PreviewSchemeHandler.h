#pragma once

#include <QByteArray>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

// Serves the preview's own pages from memory: the page whose body is the fragment last
// published. Requests for "app:" addresses (which only links carry) are refused.
class PreviewSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    // Scheme of the preview's own pages, and of the links the host handles itself.
    static constexpr char PageScheme[] = "tavoline";
    static constexpr char AppScheme[] = "app";
    // The id of the style element that holds a page's body back until it has all arrived.
    static constexpr char HoldId[] = "tavoline-hold";

    explicit PreviewSchemeHandler(QObject *parent = nullptr);

    // Keeps the fragment (shared, not copied) and returns the address of a page that has it
    // as its body; the address of an earlier fragment is no longer served.
    QUrl Publish(QByteArray utf8Fragment);
    // Address of the page of the last published fragment; empty before the first.
    QUrl PageUrl() const;

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    QByteArray m_fragment;
    int m_generation = 0;
};
