#pragma once

#include <QByteArray>
#include <QString>

// The text around an HTML fragment that makes it a complete page a browser shows correctly by
// itself, exactly as the preview shows the fragment: UTF-8 declared, the picture's name as title
// and a background colour, and no document type (the fragment is laid out in quirks mode). The
// head is well-formed XML as well as HTML.
class PageWrapper
{
public:
    PageWrapper() = default;
    // title is plain text (escaped here); background must pass IsValidBackground.
    PageWrapper(const QString &title, const QString &background);

    bool IsSet() const { return m_set; }
    // Everything before the fragment and after it, every line ended with lineEnd.
    QByteArray Before(const QByteArray &lineEnd) const;
    QByteArray After(const QByteArray &lineEnd) const;

    // A CSS colour name (letters only, one Qt knows, e.g. "white", "DarkSlateGray") or #rgb /
    // #rrggbb. Nothing else passes: the text goes into the page as it is.
    static bool IsValidBackground(const QString &colour);
    static QString DefaultBackground() { return QStringLiteral("white"); }

private:
    bool m_set = false;
    QByteArray m_title;      // UTF-8, escaped
    QByteArray m_background; // validated
};
