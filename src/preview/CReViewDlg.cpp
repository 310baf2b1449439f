#include "CReViewDlg.h"

#include "CPictureConverter.h"

#include <QFontMetrics>
#include <QLabel>
#include <QResizeEvent>

CReViewDlg::CReViewDlg(QWidget *owner) : QDialog(owner)
{
    setObjectName(QString::number(IDD));
    setProperty("controlId", IDD);
    setWindowTitle(QStringLiteral("预览"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    resize(DialogUnitsToPixels(334, 213));

    // The placeholder that the HTML view replaces; it gives the view its place.
    auto *placeholder = new QLabel(QStringLiteral("预览"), this);
    placeholder->setObjectName(QString::number(ViewId));
    placeholder->setProperty("controlId", ViewId);
    const QSize topLeft = DialogUnitsToPixels(7, 7);
    placeholder->setGeometry(QRect(QPoint(topLeft.width(), topLeft.height()), DialogUnitsToPixels(320, 199)));
}

QSize CReViewDlg::DialogUnitsToPixels(int x, int y) const
{
    // Dialog units as Windows defines them: a quarter of the dialog font's average character
    // width across, an eighth of its height down.
    const QFontMetrics metrics(font());
    const int averageWidth =
        (metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
             26 +
         1) /
        2;
    return QSize(x * averageWidth / 4, y * metrics.height() / 8);
}

QRect CReViewDlg::Clamped(const QRect &rect)
{
    return QRect(rect.topLeft(), rect.size().expandedTo(QSize(0, 0)));
}

int CReViewDlg::OnInitDialog()
{
    m_html.ReplaceStatic(ViewId, this);
    m_html.LoadBlank(1);
    m_html.ShowHtmlFragment(std::move(m_htmlText));
    m_htmlText = QByteArray();
    return 1;
}

void CReViewDlg::showEvent(QShowEvent *event)
{
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CReViewDlg::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    const int cx = event->size().width();
    const int cy = event->size().height();
    if (cx <= 0 || cy <= 0)
        return;
    QWidget *view = findChild<QWidget *>(QString::number(ViewId), Qt::FindDirectChildrenOnly);
    if (m_previousSize.width() > 0 && m_previousSize.height() > 0 && view != nullptr) {
        // A window smaller than the view's margins leaves the view at size 0; the rectangle
        // it would have had is kept, so that it gets its margins back when the window grows.
        QRect rect = view->geometry() == Clamped(m_viewRect) ? m_viewRect : view->geometry();
        rect.setRight(rect.right() + cx - m_previousSize.width());
        rect.setBottom(rect.bottom() + cy - m_previousSize.height());
        m_viewRect = rect;
        view->setGeometry(Clamped(rect));
    }
    m_previousSize = QSize(cx, cy);
}

int CReViewDlg::ConvertForPreview(const QString &picturePath, int mode, const QString &fillText, int fontSize,
                                  QByteArray &html)
{
    CPictureConverter converter(picturePath);
    if (!converter.IsLoaded())
        return 0;
    if (mode == OutputMode::HtmlText) {
        converter.SetFontSize(fontSize);
        converter.SetFillFromText(fillText);
    }
    converter.SetMode(mode);
    if (!converter.ConvertToString(html))
        return 0;
    if (mode == OutputMode::Txt) {
        html.prepend("<pre style=\"font-size:10px;\">");
        html.append("</pre>");
    }
    return 1;
}

int CReViewDlg::Preview(QWidget *owner, const QString &picturePath, int mode, const QString &fillText,
                        int fontSize)
{
    QByteArray html;
    if (!ConvertForPreview(picturePath, mode, fillText, fontSize, html))
        return 0;
    CReViewDlg dialog(owner);
    dialog.SetHtmlText(std::move(html));
    dialog.exec();
    return 1;
}
