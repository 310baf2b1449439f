#include "PageWrapper.h"

#include "BackgroundColour.h"

#include <QRegularExpression>

PageWrapper::PageWrapper(const QString &title, const QString &background)
    : m_set(true), m_title(title.toHtmlEscaped().toUtf8()), m_background(background.toLatin1())
{
}

QByteArray PageWrapper::Before(const QByteArray &lineEnd) const
{
    if (!m_set)
        return {};
    // No document type: without one a browser lays the page out in quirks mode, as the preview
    // shows the fragment, which relies on it (the line height on the inline font element makes
    // the rows only in quirks-mode line boxes; in standards mode every line is at least the
    // body's own line high). Rows never wrap: a run of CJK characters may break between any two,
    // and each row would then fall into pieces in a window narrower than the picture.
    return "<html>" + lineEnd + "<head>" + lineEnd + "<meta charset=\"utf-8\" />" + lineEnd + "<title>" +
           m_title + "</title>" + lineEnd + "<style>body { background: " + m_background +
           "; white-space: nowrap; }</style>" + lineEnd + "</head>" + lineEnd + "<body>" + lineEnd;
}

QByteArray PageWrapper::After(const QByteArray &lineEnd) const
{
    if (!m_set)
        return {};
    return "</body>" + lineEnd + "</html>" + lineEnd;
}

bool PageWrapper::IsValidBackground(const QString &colour)
{
    return BackgroundColour::FromName(colour).isValid();
}
