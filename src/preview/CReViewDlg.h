#pragma once

#include "CHtmlCtrl.h"
#include "PreviewContent.h"

#include <QByteArray>
#include <QDialog>
#include <QSize>

class QLabel;
class QTimer;
class VirtualPage;

// The preview window: a resizable dialog whose HTML view shows a converted picture. The view
// keeps its distance to the window's right and bottom edges as the window is resized.
//
// The picture comes as content (PreviewContent), possibly after the dialog has opened: until it
// is on screen the window says that it is working. Pictures up to WholePageLimit() elements are
// shown as one whole page (text can be selected, copied and found); larger ones through a
// VirtualPage, which looks the same but holds only the rows in view. Typical use:
//     CReViewDlg dlg(this);
//     dlg.SetContent(content);   // now or when the picture is decoded
//     dlg.exec();
// A large picture's page can be laid out from its size alone while it is still decoding: give the
// content with pixelsReady false as soon as the size is known, then call SetPixelsReady().
//
// Ctrl + wheel, Ctrl + plus / minus and Ctrl + 0 zoom (one of the steps fits the whole page);
// Escape closes. A picture that cannot be shown is never a window that vanishes: the reason takes
// the page's place and failed() tells it, whether the page's process ended (TerminatedText()) or
// the caller gave the reason with ShowFailure() (a picture that could not be decoded, say).
class CReViewDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int IDD = 130;
    static constexpr int ViewId = 1015;

    explicit CReViewDlg(QWidget *owner);
    ~CReViewDlg() override;

    // A whole page's HTML fragment (UTF-8) to show; set before the dialog is shown. Move big texts in.
    void SetHtmlText(QByteArray utf8) { m_htmlText = std::move(utf8); }
    const QByteArray &HtmlText() const { return m_htmlText; }
    // The picture to show; shown at once when the dialog is already open. Without its pixels, only
    // the content's size and sample may be used until SetPixelsReady(); content given again
    // replaces what was shown.
    void SetContent(PreviewContent content, bool pixelsReady = true);
    void SetPixelsReady();
    // Pictures of more elements than this are shown virtualised; by default it depends on the mode.
    void SetWholePageLimit(qint64 elements) { m_wholePageLimit = elements; }
    qint64 WholePageLimit(int mode) const;

    CHtmlCtrl &HtmlCtrl() { return m_html; }
    // The virtualised page, or nullptr while a whole page (or nothing) is shown.
    VirtualPage *Virtual() const { return m_virtual; }
    bool IsContentShown() const { return m_contentShown; }
    // The text shown in the page's place (working, or why the picture cannot be shown); empty when none.
    QString MessageText() const;
    // Shows why the picture cannot be shown, in the page's place, until the window is closed; emits
    // failed() with it.
    void ShowFailure(const QString &reason);
    bool HasFailed() const { return m_failed; }

    void ZoomIn() { StepZoom(1); }
    void ZoomOut() { StepZoom(-1); }
    void ZoomReset();

    // Shown in the page's place when the page's process has ended.
    static QString TerminatedText() { return tr("预览页面已终止: 内存不足或进程崩溃。"); }
    static QString WorkingText() { return tr("正在生成预览..."); }

signals:
    // The picture is on screen for the first time.
    void contentShown();
    // The picture cannot be shown, for the reason now shown in its place.
    void failed(const QString &reason);

protected:
    // Replaces the placeholder by the HTML view and hands it the text; runs once, before the
    // dialog first shows.
    virtual int OnInitDialog();
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QSize DialogUnitsToPixels(int x, int y) const;
    static QRect Clamped(const QRect &rect);
    void StartContent();
    void OnShown();
    void ShowMessage(const QString &text);
    void HideMessage();
    void StepZoom(int direction);
    void SetZoom(double factor);

    CHtmlCtrl m_html;
    QLabel *m_message = nullptr;
    QTimer *m_workingTimer = nullptr;
    VirtualPage *m_virtual = nullptr;
    QByteArray m_htmlText;
    PreviewContent m_content;
    bool m_pixelsReady = false;
    qint64 m_wholePageLimit = -1;
    QSize m_previousSize{0, 0};
    QRect m_viewRect; // the view's last rectangle before clamping to a size of 0
    bool m_initialised = false;
    bool m_contentShown = false;
    bool m_failed = false;
};
