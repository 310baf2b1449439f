#pragma once

#include "CHtmlCtrl.h"

#include <QByteArray>
#include <QDialog>
#include <QSize>

// The preview window: a resizable dialog whose HTML view shows a converted picture. The view
// keeps its distance to the window's right and bottom edges as the window is resized.
//
// Typical use (the main dialog's Preview command):
//     QByteArray html;
//     if (CReViewDlg::ConvertForPreview(path, mode, fillText, fontSize, html)) {
//         CReViewDlg dlg(this);
//         dlg.SetHtmlText(std::move(html));
//         dlg.exec();
//     }
// or in one call: CReViewDlg::Preview(this, path, mode, fillText, fontSize).
class CReViewDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int IDD = 130;
    static constexpr int ViewId = 1015;

    explicit CReViewDlg(QWidget *owner);

    // The HTML fragment to show (UTF-8); set before the dialog is shown. Move big texts in.
    void SetHtmlText(QByteArray utf8) { m_htmlText = std::move(utf8); }
    const QByteArray &HtmlText() const { return m_htmlText; }
    CHtmlCtrl &HtmlCtrl() { return m_html; }

    // Converts the picture with the main dialog's settings into the text the preview shows:
    // font size and fill apply in mode 0 only (an empty or refused fill keeps "0"), and the
    // text of mode 2 is wrapped in a preformatted block. Returns 1, or 0 when the file is not
    // a picture or the conversion fails (html is then unspecified).
    static int ConvertForPreview(const QString &picturePath, int mode, const QString &fillText, int fontSize,
                                 QByteArray &html);
    // The whole Preview command: converts and, on success, shows the preview modally.
    // Returns 1 when the window was shown, 0 when nothing was shown.
    static int Preview(QWidget *owner, const QString &picturePath, int mode, const QString &fillText,
                       int fontSize);

protected:
    // Replaces the placeholder by the HTML view and hands it the text; runs once, before the
    // dialog first shows.
    virtual int OnInitDialog();
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QSize DialogUnitsToPixels(int x, int y) const;
    static QRect Clamped(const QRect &rect);

    CHtmlCtrl m_html;
    QByteArray m_htmlText;
    QSize m_previousSize{0, 0};
    QRect m_viewRect; // the view's last rectangle before clamping to a size of 0
    bool m_initialised = false;
};
