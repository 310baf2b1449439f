/*
 * Drives CHtmlCtrl and CReViewDlg through a real web engine to check how an HTML fragment reaches
 * the page. The fragment waits for a blank page and then becomes the body. It must not run scripts
 * or fetch remote content, and it arrives whole however large it is. The helpers at the top build
 * fragments, quote them for JavaScript and query the page through Evaluate, and ShowInHost gives
 * most tests a shown control that already displays its fragment. The link tests click through the
 * control's focus proxy and watch documentCompleted and ProbeCtrl's record of app links. The last
 * tests cover taking over a labelled placeholder and keeping the view's margins while the dialog
 * is resized.
 */
#include "CHtmlCtrl.h"
#include "CReViewDlg.h"
#include "PageScript.h"
#include "WebEngineStart.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLabel>
#include <QResizeEvent>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <memory>

namespace {
// Every wait on a page load or a click in this file uses this limit, in milliseconds; the resize
// waits use their own 5000.
constexpr int WaitMs = 60000;

// A control that records the "app:" links it is offered.
class ProbeCtrl : public CHtmlCtrl
{
public:
    using CHtmlCtrl::CHtmlCtrl;
    // Appends each reported rest, so a test can check both that the link was reported and that it
    // was reported exactly once.
    void OnAppLink(const QString &rest) override { appLinks << rest; }
    QStringList appLinks;
};

QString JsString(const QByteArray &utf8)
{
    // Serialising a one-element JSON array and cutting off the brackets leaves a quoted, escaped
    // JSON string that is also a valid JavaScript string literal: a"b becomes ["a\"b"] and then
    // "a\"b".
    return QString::fromUtf8(
               QJsonDocument(QJsonArray{QString::fromUtf8(utf8)}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

// True when the body holds exactly what assigning the fragment to innerHTML gives.
bool BodyIsFragment(QWebEnginePage *page, const QByteArray &fragment)
{
    // Both sides go through the same HTML parser and serialiser, so normalisation such as
    // attribute quoting or case does not make equal content compare unequal.
    const QString script = QStringLiteral("(function(){var b=document.createElement('body');b.innerHTML=%1;"
                                          "return b.innerHTML===document.body.innerHTML;})()")
                               .arg(JsString(fragment));
    return Evaluate(page, script).toBool();
}

// The coloured-character format of one row of pixels, as the converter writes it.
QByteArray TextRow(const QByteArray &fill, int count)
{
    // The outer font carries only a style and no color attribute, so a query for font[color]
    // counts just the cells.
    QByteArray html = "<font style=\"line-height:50%;font-size:10px;\">\n";
    // Colours step by 4099 per cell so that neighbours differ: i = 0 gives #100000, i = 1 gives
    // #101003, and i = 10 gives #10A01E after toUpper.
    for (int i = 0; i < count; ++i)
        html += "<Font Color = \"#" + QByteArray::number(0x100000 + i * 4099, 16).toUpper() + "\">" + fill +
                "</Font>";
    html += "\n<br>\n</font>\n";
    return html;
}

QPoint CentreOf(QWebEnginePage *page, const QString &id)
{
    // The centre is in viewport coordinates, which is what a mouse click on the view needs.
    const QVariantList box = Evaluate(page, QStringLiteral("(function(){var r=document.getElementById('%1')"
                                                           ".getBoundingClientRect();"
                                                           "return [r.left+r.width/2, r.top+r.height/2];})()")
                                                .arg(id))
                                 .toList();
    // Any result other than a two-number list gives (-1, -1), and every caller rejects that by
    // checking x() >= 0.
    if (box.size() != 2)
        return QPoint(-1, -1);
    return QPoint(qRound(box[0].toDouble()), qRound(box[1].toDouble()));
}
} // namespace

class TestPreview : public QObject
{
    Q_OBJECT

public:
    // QTEST_MAIN calls initMain before it constructs the QApplication, so StartWebEngineTest runs
    // before the application exists.
    static void initMain() { StartWebEngineTest(); }

private slots:
    void fragmentWaitsForPage();
    void fragmentAfterPageCompleted();
    void fillStaysInsideBody_data();
    void fillStaysInsideBody();
    void scriptsAndRemoteContentStayOff();
    void largeFragmentArrivesWhole();
    void longTextIsOneNode();
    void appLinkIsVetoed_data();
    void appLinkIsVetoed();
    void normalLinkNavigates();
    void replaceStaticNeedsThePlaceholder();
    void dialogLayoutAndResize();

private:
    // A shown host window with a control that already displays the fragment.
    std::unique_ptr<QWidget> ShowInHost(ProbeCtrl *&ctrl, const QByteArray &fragment);
};

// The control is parented to the returned host and dies with it, so the ctrl pointer stays valid
// only while the caller keeps the host.
std::unique_ptr<QWidget> TestPreview::ShowInHost(ProbeCtrl *&ctrl, const QByteArray &fragment)
{
    auto host = std::make_unique<QWidget>();
    host->resize(500, 400);
    ctrl = new ProbeCtrl(host.get());
    ctrl->setGeometry(0, 0, 500, 400);
    // The host is shown before loading, as in the large-fragment test, so that the engine does not
    // throttle a hidden page.
    host->show();
    // The spy is made before LoadBlank so that a quick fragmentShown is not missed.
    QSignalSpy shown(ctrl, &CHtmlCtrl::fragmentShown);
    ctrl->LoadBlank(1);
    // Called while the blank page is still loading, so the fragment is held until that load
    // completes.
    ctrl->ShowHtmlFragment(fragment);
    // QVERIFY returns without a value, so it cannot be used in a function that returns one; a
    // timeout only warns, and the caller's own checks on the page then fail.
    if (!shown.wait(WaitMs))
        qWarning("fragment page did not load");
    return host;
}

void TestPreview::fragmentWaitsForPage()
{
    CHtmlCtrl ctrl;
    const QByteArray fragment = TextRow("0", 3);

    // Nothing requested yet: the fragment waits and nothing loads.
    QCOMPARE(ctrl.ShowHtmlFragment(fragment), 0);
    // The fragment is kept as pending, and no blank page is loaded on its behalf.
    QVERIFY(ctrl.HasPendingHtml());
    QCOMPARE(ctrl.BlankLoaded(), 0);

    // Both spies exist before LoadBlank, so the completion of about:blank is recorded as well.
    QSignalSpy completed(&ctrl, &CHtmlCtrl::documentCompleted);
    QSignalSpy shown(&ctrl, &CHtmlCtrl::fragmentShown);
    ctrl.LoadBlank(1);
    QCOMPARE(ctrl.ShowHtmlFragment(fragment), 0); // the blank page is still loading
    QVERIFY(shown.wait(WaitMs));
    // Showing the fragment uses up the pending copy.
    QVERIFY(!ctrl.HasPendingHtml());

    // Both loads were reported: the empty page first, then the page with the fragment.
    QCOMPARE(completed.size(), 2);
    QCOMPARE(completed.at(0).at(0).toUrl(), QUrl(QStringLiteral("about:blank")));
    QCOMPARE(completed.at(1).at(0).toUrl(), ctrl.FragmentUrl());
    QVERIFY(BodyIsFragment(ctrl.page(), fragment));
    // Three cells give three font elements with a color attribute; the outer font has none.
    QCOMPARE(Evaluate(ctrl.page(), QStringLiteral("document.querySelectorAll('font[color]').length")).toInt(),
             3);
}

void TestPreview::fragmentAfterPageCompleted()
{
    CHtmlCtrl ctrl;
    QSignalSpy completed(&ctrl, &CHtmlCtrl::documentCompleted);
    ctrl.LoadBlank(1);
    QVERIFY(completed.wait(WaitMs));
    QVERIFY(ctrl.HasDocument());
    // The blank page starts with an empty body, so any content found later came from the fragment.
    QCOMPARE(Evaluate(ctrl.page(), QStringLiteral("document.body.childNodes.length === 0")).toBool(), true);

    const QByteArray fragment = TextRow("中", 4);
    QSignalSpy shown(&ctrl, &CHtmlCtrl::fragmentShown);
    // With a completed document the call returns 1 and injects at once, leaving nothing pending.
    QCOMPARE(ctrl.ShowHtmlFragment(fragment), 1);
    QVERIFY(!ctrl.HasPendingHtml());
    // Even a direct injection reports fragmentShown asynchronously, so the test still waits for
    // it.
    QVERIFY(shown.wait(WaitMs));
    QVERIFY(BodyIsFragment(ctrl.page(), fragment));
    // trim removes the newlines TextRow puts around the cells, leaving one character for each of
    // the four cells.
    QCOMPARE(Evaluate(ctrl.page(), QStringLiteral("document.body.textContent.trim()")).toString(),
             QStringLiteral("中中中中"));
}

void TestPreview::fillStaysInsideBody_data()
{
    // Each fill is written inside five cells; the rows target both the quoting of a JavaScript
    // string and the HTML structure around the body.
    QTest::addColumn<QByteArray>("fill");
    QTest::newRow("double quote") << QByteArray("\"");
    QTest::newRow("single quote") << QByteArray("'");
    QTest::newRow("backslash") << QByteArray("\\");
    QTest::newRow("less than") << QByteArray("<");
    QTest::newRow("ampersand") << QByteArray("&");
    QTest::newRow("end of script") << QByteArray("</script>");
    QTest::newRow("end of body") << QByteArray("</body></html><head>");
    QTest::newRow("quote and bracket") << QByteArray("\"><");
}

void TestPreview::fillStaysInsideBody()
{
    QFETCH(QByteArray, fill);
    // The marker after the fill would land outside the body if a fill closed the body or opened a
    // head.
    const QByteArray fragment = TextRow(fill, 5) + "<b id=\"end\">end</b>";
    ProbeCtrl *ctrl = nullptr;
    const auto host = ShowInHost(ctrl, fragment);
    QWebEnginePage *page = ctrl->page();
    // The page must still be at the fragment's own URL, not at a page the fill navigated to.
    QCOMPARE(page->url(), ctrl->FragmentUrl());
    QVERIFY(BodyIsFragment(page, fragment));
    // Everything the fragment brought is in the body, and the head holds only the page's own parts.
    QCOMPARE(
        Evaluate(page, QStringLiteral("document.body.contains(document.getElementById('end'))")).toBool(),
        true);
    // (its character set, its policy and its style).
    QCOMPARE(Evaluate(page, QStringLiteral("document.head.children.length")).toInt(), 3);
    // A fill such as </body></html><head> must not produce a second body.
    QCOMPARE(Evaluate(page, QStringLiteral("document.querySelectorAll('body').length")).toInt(), 1);
}

void TestPreview::scriptsAndRemoteContentStayOff()
{
    // A local server that never accepts: any request the page makes shows up as a pending
    // connection.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QByteArray remote = "http://127.0.0.1:" + QByteArray::number(server.serverPort());
    // Each element tries a different way out: an inline script, an error handler, a remote image,
    // stylesheet and frame, a local file, and a remote link for the click below.
    const QByteArray fragment = "<script>document.title='ran';</script>"
                                "<img src=\"x:\" onerror=\"document.title='ran'\">"
                                "<img src=\"" +
                                remote +
                                "/a.png\">"
                                "<link rel=\"stylesheet\" href=\"" +
                                remote +
                                "/a.css\">"
                                "<iframe src=\"" +
                                remote +
                                "/frame\"></iframe>"
                                "<img src=\"file:///etc/hostname\">"
                                "<a id=\"out\" href=\"" +
                                remote + "/page\" style=\"display:block;height:200px\">out</a>";
    ProbeCtrl *ctrl = nullptr;
    const auto host = ShowInHost(ctrl, fragment);
    QWebEnginePage *page = ctrl->page();
    QVERIFY(BodyIsFragment(page, fragment));
    // A script or handler that ran would have set the title to 'ran'.
    QVERIFY(page->title() != QStringLiteral("ran"));
    QCOMPARE(Evaluate(page, QStringLiteral("document.title === ''")).toBool(), true);

    // A click on a link to a remote page: the request is blocked, nothing reaches the server.
    WAIT_VERIFY(ctrl->focusProxy() != nullptr, WaitMs);
    const QPoint centre = CentreOf(page, QStringLiteral("out"));
    QVERIFY(centre.x() >= 0);
    QSignalSpy completed(ctrl, &CHtmlCtrl::documentCompleted);
    QTest::mouseClick(ctrl->focusProxy(), Qt::LeftButton, {}, centre);
    // The wait ends on whichever comes first: a completed load or a request reaching the server.
    WAIT_VERIFY(!completed.isEmpty() || server.hasPendingConnections(), WaitMs);
    // Checked before completed.last(), so last() is only reached when a completion was recorded.
    QVERIFY(!server.hasPendingConnections());
    // The second argument of the last completion must be false.
    QCOMPARE(completed.last().at(1).toBool(), false);
    QVERIFY(ctrl->appLinks.isEmpty());
}

void TestPreview::largeFragmentArrivesWhole()
{
    // Far beyond the 2 MB that setHtml() accepts.
    constexpr int Cells = 200000;
    QByteArray fragment;
    // 32 bytes per cell is an upper bound; each cell written below takes 27.
    fragment.reserve(Cells * 32 + 64);
    fragment += "<table cellspacing=0 border=0>\n<tr style=\"height:2px;\">\n";
    for (int i = 0; i < Cells; ++i)
        fragment += "<td bgcolor=\"#" + QByteArray::number(0x100000 + i, 16).toUpper() + "\"></td>";
    fragment += "\n</tr>\n</table>\n<i id=\"last\">last</i>";
    QVERIFY(fragment.size() > 5 * 1024 * 1024);

    // Shown, as the preview always is: the engine throttles the tasks of a hidden page, and a
    // page this large then takes minutes to arrive on a busy machine.
    QWidget host;
    host.resize(500, 400);
    auto *ctrl = new CHtmlCtrl(&host);
    ctrl->setGeometry(0, 0, 500, 400);
    host.show();
    QSignalSpy shown(ctrl, &CHtmlCtrl::fragmentShown);
    ctrl->LoadBlank(1);
    ctrl->ShowHtmlFragment(fragment);
    QVERIFY(shown.wait(WaitMs));
    QWebEnginePage *page = ctrl->page();
    // Every cell must reach the page, not just the first part of the fragment.
    QCOMPARE(Evaluate(page, QStringLiteral("document.querySelectorAll('td').length")).toInt(), Cells);
    // The last cell is 0x100000 + 199999 = 0x130D3F; toUpper on the whole string gives "#130D3F",
    // and the # is unaffected.
    QCOMPARE(
        Evaluate(page,
                 QStringLiteral("document.querySelectorAll('td')[%1].getAttribute('bgcolor')").arg(Cells - 1))
            .toString(),
        QStringLiteral("#%1").arg(0x100000 + Cells - 1, 0, 16).toUpper());
    // The element after the table proves that the end of the fragment arrived too.
    QCOMPARE(Evaluate(page, QStringLiteral("document.getElementById('last').textContent")).toString(),
             QStringLiteral("last"));
}

// The parser cuts texts into nodes of 65536 characters; the engine shapes each on its own, so
// glyphs after a cut would sit a subpixel away from where the virtualised page puts them.
void TestPreview::longTextIsOneNode()
{
    QByteArray text;
    // 400 rows of 400 characters plus a newline make 160400 characters; the parser alone would cut
    // these into nodes of 65536, 65536 and 29328.
    for (int row = 0; row < 400; ++row)
        text += QByteArray(400, "#M@HX$>+/;:=-,. "[row % 16]) + '\n';
    QWidget host;
    host.resize(500, 400);
    auto *ctrl = new CHtmlCtrl(&host);
    ctrl->setGeometry(0, 0, 500, 400);
    host.show();
    QSignalSpy shown(ctrl, &CHtmlCtrl::fragmentShown);
    ctrl->LoadBlank(1);
    ctrl->ShowHtmlFragment("<pre style=\"font-size:10px;\">" + text + "</pre>");
    QVERIFY(shown.wait(WaitMs));
    const QVariantList nodes =
        Evaluate(ctrl->page(), QStringLiteral("(function(){var p=document.querySelector('pre'),o=[];"
                                              "for(var n=p.firstChild;n;n=n.nextSibling)o.push(n.length);"
                                              "return o;})()"))
            .toList();
    // One text node whose length is the whole text; all characters are ASCII, so the byte count
    // equals the character count.
    QCOMPARE(nodes, QVariantList{text.size()});
}

void TestPreview::appLinkIsVetoed_data()
{
    QTest::addColumn<QByteArray>("href");
    QTest::addColumn<QString>("rest");
    // The scheme is matched in any case, while the rest keeps its own case and may be empty.
    QTest::newRow("lower case") << QByteArray("app:open/picture?x=1") << QStringLiteral("open/picture?x=1");
    QTest::newRow("upper case") << QByteArray("APP:Show") << QStringLiteral("Show");
    QTest::newRow("mixed case") << QByteArray("aPp:") << QString();
}

void TestPreview::appLinkIsVetoed()
{
    QFETCH(QByteArray, href);
    QFETCH(QString, rest);
    const QByteArray fragment =
        "<a id=\"link\" href=\"" + href + "\" style=\"display:block;width:300px;height:200px\">link</a>";
    ProbeCtrl *ctrl = nullptr;
    const auto host = ShowInHost(ctrl, fragment);
    QWebEnginePage *page = ctrl->page();
    const QUrl shownUrl = page->url();
    QCOMPARE(shownUrl, ctrl->FragmentUrl());

    WAIT_VERIFY(ctrl->focusProxy() != nullptr, WaitMs);
    const QPoint centre = CentreOf(page, QStringLiteral("link"));
    QVERIFY(centre.x() >= 0);
    QSignalSpy completed(ctrl, &CHtmlCtrl::documentCompleted);
    QTest::mouseClick(ctrl->focusProxy(), Qt::LeftButton, {}, centre);
    // The comparison demands exactly one recorded entry, so a link reported twice fails.
    WAIT_COMPARE(ctrl->appLinks, QStringList{rest}, WaitMs);

    // A round trip through the page after the veto: still the same page, nothing completed.
    QVERIFY(BodyIsFragment(page, fragment));
    // The veto leaves the page at the fragment's URL.
    QCOMPARE(page->url(), shownUrl);
    // No load began, so no completion was reported.
    QCOMPARE(completed.size(), 0);
    QVERIFY(ctrl->HasDocument());
}

void TestPreview::normalLinkNavigates()
{
    // A link to a scheme other than app: is expected to navigate normally.
    const QByteArray fragment =
        "<a id=\"link\" href=\"about:blank#x\" style=\"display:block;width:300px;height:200px\">link</a>";
    ProbeCtrl *ctrl = nullptr;
    const auto host = ShowInHost(ctrl, fragment);
    QWebEnginePage *page = ctrl->page();
    WAIT_VERIFY(ctrl->focusProxy() != nullptr, WaitMs);
    const QPoint centre = CentreOf(page, QStringLiteral("link"));
    QVERIFY(centre.x() >= 0);
    QSignalSpy completed(ctrl, &CHtmlCtrl::documentCompleted);
    QTest::mouseClick(ctrl->focusProxy(), Qt::LeftButton, {}, centre);
    QVERIFY(completed.wait(WaitMs));
    // The completion reports the link's own URL, and the page ends up there.
    QCOMPARE(completed.last().at(0).toUrl(), QUrl(QStringLiteral("about:blank#x")));
    QCOMPARE(page->url(), QUrl(QStringLiteral("about:blank#x")));
    // A normal navigation must not be reported as an app link.
    QVERIFY(ctrl->appLinks.isEmpty());
}

void TestPreview::replaceStaticNeedsThePlaceholder()
{
    QWidget parent;
    auto *label = new QLabel(QStringLiteral("预览"), &parent);
    // The placeholder is found by its object name, which holds the control id as text.
    label->setObjectName(QStringLiteral("1015"));
    label->setGeometry(11, 12, 213, 214);

    CHtmlCtrl ctrl;
    // An id that names no child gives 0, and so does a null parent on the next line.
    QCOMPARE(ctrl.ReplaceStatic(1016, &parent), 0);
    QCOMPARE(ctrl.ReplaceStatic(1015, nullptr), 0);
    QCOMPARE(ctrl.ReplaceStatic(1015, &parent), 1);
    // After a successful replacement, no QLabel is left among the parent's children.
    QCOMPARE(parent.findChild<QLabel *>(), nullptr);
    QCOMPARE(ctrl.parentWidget(), &parent);
    // The control takes over the placeholder's parent, geometry, name and id.
    QCOMPARE(ctrl.geometry(), QRect(11, 12, 213, 214));
    QCOMPARE(ctrl.objectName(), QStringLiteral("1015"));
    QCOMPARE(ctrl.property("controlId").toInt(), 1015);
    ctrl.setParent(nullptr); // the control is not owned by parent here
}

void TestPreview::dialogLayoutAndResize()
{
    CReViewDlg dialog(nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("预览"));
    QVERIFY(dialog.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(dialog.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(dialog.property("controlId").toInt(), 130);
    // Before the dialog is shown, the view is still the placeholder label.
    QLabel *placeholder = dialog.findChild<QLabel *>(QStringLiteral("1015"));
    QVERIFY(placeholder);
    QCOMPARE(placeholder->text(), QStringLiteral("预览"));
    const QRect placed = placeholder->geometry();
    // 7 dialog units on every side of the 320 x 199 view in a 334 x 213 window.
    QVERIFY(qAbs(placed.left() - (dialog.width() - placed.right() - 1)) <= 1);
    QVERIFY(qAbs(placed.top() - (dialog.height() - placed.bottom() - 1)) <= 1);
    QVERIFY(placed.width() > 320 && placed.height() > 199);

    const QByteArray fragment = TextRow("#", 2);
    // The text is set before show, so the view is created and fed only when the dialog appears.
    dialog.SetHtmlText(fragment);
    QSignalSpy shown(&dialog.HtmlCtrl(), &CHtmlCtrl::fragmentShown);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(shown.wait(WaitMs));
    QVERIFY(dialog.HtmlText().isEmpty()); // handed on to the view, not copied
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("1015")), nullptr);
    QCOMPARE(dialog.findChild<CHtmlCtrl *>(QStringLiteral("1015")), &dialog.HtmlCtrl());
    // The view takes exactly the placeholder's rectangle.
    QCOMPARE(dialog.HtmlCtrl().geometry(), placed);
    QVERIFY(BodyIsFragment(dialog.HtmlCtrl().page(), fragment));

    const QSize start = dialog.size();
    dialog.resize(start + QSize(120, 70));
    // The view grows by the same amount as the dialog, so its margins stay the same.
    WAIT_COMPARE(dialog.HtmlCtrl().geometry(), placed.adjusted(0, 0, 120, 70), 5000);
    dialog.resize(start - QSize(40, 30));
    WAIT_COMPARE(dialog.HtmlCtrl().geometry(), placed.adjusted(0, 0, -40, -30), 5000);

    const QRect before = dialog.HtmlCtrl().geometry();
    const QSize sizeBefore = dialog.size();
    dialog.showMinimized();
    // Either report of the minimised state is accepted.
    WAIT_VERIFY(dialog.isMinimized() || dialog.windowState() == Qt::WindowMinimized, 5000);
    dialog.showNormal();
    WAIT_VERIFY(!dialog.isMinimized(), 5000);
    // Restoring gives back the earlier size and leaves the view's geometry unchanged.
    QCOMPARE(dialog.size(), sizeBefore);
    QCOMPARE(dialog.HtmlCtrl().geometry(), before);

    // A size notification of nothing (what some systems send on minimizing) is ignored, and the
    // next real resize still counts from the last real size.
    QResizeEvent empty(QSize(0, 0), sizeBefore);
    QApplication::sendEvent(&dialog, &empty);
    // sendEvent delivers synchronously, so the geometry can be checked at once.
    QCOMPARE(dialog.HtmlCtrl().geometry(), before);
    dialog.resize(sizeBefore + QSize(10, 20));
    WAIT_COMPARE(dialog.HtmlCtrl().geometry(), before.adjusted(0, 0, 10, 20), 5000);

    // Shrunk below the view's margins and grown again, the view keeps its margins.
    dialog.resize(8, 8);
    WAIT_COMPARE(dialog.size(), QSize(8, 8), 5000);
    // The view clamps at 0 x 0 rather than taking a negative size.
    QCOMPARE(dialog.HtmlCtrl().size(), QSize(0, 0));
    dialog.resize(start);
    // Because resizes count from the last real size, growing back restores the original margins
    // even after the clamp.
    WAIT_COMPARE(dialog.HtmlCtrl().geometry(), placed, 5000);
}

QTEST_MAIN(TestPreview)

#include "tst_preview.moc"
