// The preview at any size: the virtualised page looks exactly like the whole page, zoom keys,
// Escape, and the page's process ending.
#include "CHtmlCtrl.h"
#include "CReViewDlg.h"
#include "PageScript.h"
#include "PictureInfo.h"
#include "PreviewCommand.h"
#include "PreviewLoader.h"
#include "PreviewPicture.h"
#include "VirtualPage.h"
#include "ZoomSteps.h"

#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineScript>
#include <QtTest>
#include <csignal>
#include <map>
#include <memory>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {
constexpr int WaitMs = 60000;

// Noise over gradients: every element differs from its neighbours, so a shifted row or column shows.
QImage Noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 state = 2463534242u;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            image.setPixel(x, y, qRgb(x * 255 / width, int(state & 0xff), y * 255 / height));
        }
    }
    return image;
}

// A shown preview window of a fixed size with the picture, whole or virtualised.
struct Preview
{
    std::unique_ptr<CReViewDlg> dialog;

    Preview(const std::shared_ptr<const PreviewPicture> &picture, bool virtualised)
        : Preview(PreviewCommand::Content(picture), virtualised)
    {
    }
    Preview(const PreviewContent &content, bool virtualised) : dialog(std::make_unique<CReViewDlg>(nullptr))
    {
        dialog->SetWholePageLimit(virtualised ? 0 : std::numeric_limits<qint64>::max());
        dialog->resize(560, 420);
        dialog->SetContent(content);
        dialog->show();
        if (!QTest::qWaitForWindowExposed(dialog.get()) ||
            !QTest::qWaitFor([this] { return dialog->IsContentShown(); }, WaitMs))
            qWarning("the preview did not show");
    }
    CHtmlCtrl &View() { return dialog->HtmlCtrl(); }
    QWebEnginePage *Page() { return View().page(); }
    // Scrolls to a share (0 to 1) of the scroll range; returns the position, the range
    // and the size of the page's own area.
    QVariantList ScrollTo(double shareX, double shareY)
    {
        return Evaluate(Page(), QStringLiteral("(function(){var e=document.scrollingElement;"
                                               "scrollTo(Math.round((e.scrollWidth-innerWidth)*%1),"
                                               "Math.round((e.scrollHeight-innerHeight)*%2));"
                                               "return [scrollX,scrollY,e.scrollWidth,e.scrollHeight,"
                                               "e.clientWidth,e.clientHeight];})()")
                                    .arg(shareX)
                                    .arg(shareY))
            .toList();
    }
    // Whether the view has reported the position a ScrollTo() answered: the virtualised page
    // follows the view's reports, not the page's scripts.
    bool ReachedPosition(const QVariantList &at)
    {
        const QPointF wanted(at.value(0).toDouble(), at.value(1).toDouble());
        return QTest::qWaitFor([&] { return Page()->scrollPosition() == wanted; }, WaitMs);
    }
    // The page's own area, without the scroll bars (whose track the engine paints as it likes).
    QImage Shot() { return View().grab(client).toImage().convertToFormat(QImage::Format_RGB32); }
    QRect client;
};

// The view's picture once it has stopped changing.
QImage SettledShot(Preview &preview)
{
    QImage last = preview.Shot();
    for (int i = 0; i < 100; ++i) {
        QTest::qWait(100);
        const QImage next = preview.Shot();
        if (next == last && i >= 3)
            return next;
        last = next;
    }
    return last;
}

QString Describe(const QVariantList &values)
{
    QStringList out;
    for (const QVariant &value : values)
        out << value.toString();
    return out.join(u", "_s);
}

QString SaveForInspection(const QImage &image, const QString &name)
{
    const QString path = QDir::temp().filePath(name);
    image.save(path);
    return path;
}

// Empty once the view shows the expected picture (painting may still be under way); otherwise,
// after a while, where both pictures were saved.
QString Differs(Preview &preview, const QImage &expected)
{
    QImage actual;
    const bool same = QTest::qWaitFor(
        [&] {
            actual = preview.Shot();
            return actual == expected;
        },
        30000);
    if (same)
        return QString();
    return QStringLiteral("compare %1 with %2")
        .arg(SaveForInspection(actual, QStringLiteral("virtual.png")),
             SaveForInspection(expected, QStringLiteral("whole.png")));
}
} // namespace

class VirtualPageTest : public QObject
{
    Q_OBJECT

public:
    static void initMain()
    {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        CHtmlCtrl::RegisterSchemes();
    }

private:
    QTemporaryDir m_dir;
    QString m_picture;

    // One preview window per mode for the zoom tests, which bring it back to 100 % first: a
    // window costs the engine a page of its own.
    std::map<int, std::unique_ptr<Preview>> m_zoomable;

    Preview &Zoomable(int mode)
    {
        std::unique_ptr<Preview> &preview = m_zoomable[mode];
        if (!preview)
            preview = std::make_unique<Preview>(Decoded(mode), true);
        preview->dialog->ZoomReset();
        return *preview;
    }

    // The whole page of each setting, laid out once for every test that compares with it: a whole
    // page of coloured characters is the dearest thing these tests ask of the engine.
    std::map<std::tuple<int, QString, int>, std::unique_ptr<Preview>> m_whole;

    Preview &Whole(int mode, const QString &fill = QStringLiteral("0"), int fontSize = 10)
    {
        std::unique_ptr<Preview> &preview = m_whole[{mode, fill, fontSize}];
        if (!preview)
            preview = std::make_unique<Preview>(Decoded(mode, fill, fontSize), false);
        return *preview;
    }
    // One virtualised window for the comparisons, given each content in turn as the loader gives
    // a window the decoded picture: a new window would cost the engine a page process of its own.
    std::unique_ptr<Preview> m_virtualised;

    Preview &Virtualised(const PreviewContent &content)
    {
        if (!m_virtualised) {
            m_virtualised = std::make_unique<Preview>(content, true);
            return *m_virtualised;
        }
        CReViewDlg &dialog = *m_virtualised->dialog;
        dialog.SetContent(content);
        if (!QTest::qWaitFor([&] { return dialog.Virtual() != nullptr && dialog.Virtual()->IsShown(); },
                             WaitMs))
            qWarning("the preview did not show the new content");
        return *m_virtualised;
    }
    Preview &Virtualised(const std::shared_ptr<const PreviewPicture> &picture)
    {
        return Virtualised(PreviewCommand::Content(picture));
    }

    // The whole page at a share of its scroll range: where it is (as Preview::ScrollTo() gives it)
    // and what it shows there once painted.
    std::pair<QVariantList, QImage> WholeAt(Preview &whole, double shareX, double shareY)
    {
        const QVariantList at = whole.ScrollTo(shareX, shareY);
        if (!whole.ReachedPosition(at))
            qWarning("the whole page did not scroll");
        whole.client = QRect(0, 0, at.value(4).toInt(), at.value(5).toInt());
        return {at, SettledShot(whole)};
    }

    std::shared_ptr<const PreviewPicture> Decoded(int mode, const QString &fill = QStringLiteral("0"),
                                                  int fontSize = 10)
    {
        auto picture = std::make_shared<PreviewPicture>(ConversionSettings(mode, fill, fontSize));
        if (!picture->Open(m_picture))
            qWarning("cannot decode the test picture");
        return picture;
    }

private slots:
    void cleanupTestCase()
    {
        m_zoomable.clear();
        m_whole.clear();
        m_virtualised.reset();
    }

    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_picture = m_dir.filePath(QStringLiteral("noise.png"));
        // Larger than the view in both directions in every mode.
        QVERIFY(Noise(400, 300).save(m_picture));
    }

    void looksLikeTheWholePage_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("fill");
        QTest::addColumn<int>("fontSize");
        // Small characters: the first sample of rows and columns that measures the page fits in
        // the view, so a larger one is measured.
        QTest::newRow("characters") << 0 << u"0"_s << 10;
        QTest::newRow("wide characters") << 0 << QString::fromUtf8("\xc3\xa9") << 10;
        QTest::newRow("small characters") << 0 << u"0"_s << 4;
        QTest::newRow("table") << 1 << u"0"_s << 10;
        QTest::newRow("text") << 2 << u"0"_s << 10;
    }
    // Every place is compared in the same pair of windows: each window costs the engine a page
    // of its own, and what the virtualised page keeps from one place must not spoil the next.
    void looksLikeTheWholePage()
    {
        QFETCH(int, mode);
        QFETCH(QString, fill);
        QFETCH(int, fontSize);
        const auto picture = Decoded(mode, fill, fontSize);
        Preview &whole = Whole(mode, fill, fontSize);
        QVERIFY(whole.dialog->Virtual() == nullptr);
        Preview &virtualised = Virtualised(picture);
        QVERIFY(virtualised.dialog->Virtual() != nullptr);
        // The page holds far fewer elements than the picture has.
        const QRect first = virtualised.dialog->Virtual()->Window();
        QVERIFY(qint64(first.width()) * first.height() < qint64(picture->Width()) * picture->Height());
        // Table cells come as a picture of the cells' pixels, which must paint the same.
        QCOMPARE(virtualised.dialog->Virtual()->PaintsCells(), mode == 1);

        const struct
        {
            const char *name;
            double x, y;
        } places[] = {{"top left", 0, 0}, {"middle", 0.5, 0.5}, {"bottom right", 1, 1}};
        for (const auto &place : places) {
            const auto [wholeAt, expected] = WholeAt(whole, place.x, place.y);

            // Another place nearby first: what stays in the page from there must still be in place.
            QVERIFY(virtualised.ReachedPosition(
                virtualised.ScrollTo(qBound(0.0, place.x + 0.1, 1.0), qBound(0.0, place.y - 0.1, 1.0))));
            QTRY_VERIFY_WITH_TIMEOUT(!virtualised.dialog->Virtual()->IsPending(), WaitMs);
            const QVariantList virtualAt = virtualised.ScrollTo(place.x, place.y);
            virtualised.client = whole.client;
            // The same scroll range, and the same place in it.
            QVERIFY2(virtualAt == wholeAt,
                     qPrintable(u"%1: at %2, the whole page at %3"_s.arg(
                         QLatin1String(place.name), Describe(virtualAt), Describe(wholeAt))));
            const QString differs = Differs(virtualised, expected);
            QVERIFY2(differs.isEmpty(), qPrintable(QLatin1String(place.name) + u": "_s + differs));
        }
    }

    // Characters whose markup is not one element each (here each is wrapped once more, which
    // paints the same) cannot be given new colours in place: they are laid out anew instead.
    void unexpectedMarkupIsLaidOutAnew()
    {
        PreviewContent content = PreviewCommand::Content(Decoded(0));
        const auto html = content.html;
        content.html = [html](int row, int rows, int column, int columns) {
            return html(row, rows, column, columns)
                .replace("<Font Color", "<font><Font Color")
                .replace("</Font>", "</Font></font>");
        };
        // Compared with the whole page of the usual markup, which it must paint alike.
        const auto [wholeAt, expected] = WholeAt(Whole(0), 0.5, 0.5);

        Preview &virtualised = Virtualised(content);
        QVERIFY(virtualised.dialog->Virtual() != nullptr);
        QCOMPARE(virtualised.ScrollTo(0.5, 0.5), wholeAt);
        virtualised.client = Whole(0).client;
        const QString differs = Differs(virtualised, expected);
        QVERIFY2(differs.isEmpty(), qPrintable(differs));
    }

    // The first view's characters as they are laid out, and later ones while the view stays put,
    // are given their colours as their own style: nothing changes on screen, and a jump then
    // recolours them like any others.
    void preparedCharactersLookTheSame()
    {
        Preview &virtualised = Virtualised(Decoded(0));
        for (const QPointF &place : {QPointF(0, 0), QPointF(0.5, 0.5), QPointF(0.5, 0.6)}) {
            const auto [wholeAt, expected] = WholeAt(Whole(0), place.x(), place.y());
            QCOMPARE(virtualised.ScrollTo(place.x(), place.y()), wholeAt);
            QVERIFY(virtualised.ReachedPosition(wholeAt));
            QTRY_VERIFY_WITH_TIMEOUT(virtualised.dialog->Virtual()->IsSettled(), WaitMs);
            virtualised.client = Whole(0).client;
            const QString differs = Differs(virtualised, expected);
            QVERIFY2(differs.isEmpty(),
                     qPrintable(QStringLiteral("at %1, %2: ").arg(place.x()).arg(place.y()) + differs));
        }
    }

    // A resize measures the page again, here while the window holds the bottom right corner: the
    // page keeps the whole picture's scroll range.
    void resizeKeepsTheScrollRange_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("characters") << 0;
        QTest::newRow("table") << 1;
        QTest::newRow("text") << 2;
    }
    void resizeKeepsTheScrollRange()
    {
        QFETCH(int, mode);
        Preview preview(Decoded(mode), true);
        const QVariantList before = preview.ScrollTo(1, 1);
        QVERIFY(preview.ReachedPosition(before));
        QTRY_VERIFY_WITH_TIMEOUT(!preview.dialog->Virtual()->IsPending(), WaitMs);
        // The page is measured again a moment after the resize, and the window placed anew.
        QSignalSpy placed(preview.dialog->Virtual(), &VirtualPage::windowPlaced);
        preview.dialog->resize(preview.dialog->size() + QSize(40, 30));
        QVERIFY(placed.wait(WaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(!preview.dialog->Virtual()->IsPending(), WaitMs);
        const QVariantList after = preview.ScrollTo(1, 1);
        QCOMPARE(after.value(2), before.value(2)); // scroll width
        QCOMPARE(after.value(3), before.value(3)); // scroll height
    }

    void zoomKeys_data()
    {
        QTest::addColumn<QList<int>>("keys"); // each with Ctrl
        QTest::addColumn<double>("zoom");
        QTest::newRow("plus") << QList<int>{Qt::Key_Plus} << 1.1;
        QTest::newRow("equals, as plus without shift") << QList<int>{Qt::Key_Equal, Qt::Key_Equal} << 1.25;
        QTest::newRow("minus") << QList<int>{Qt::Key_Minus} << 0.9;
        QTest::newRow("zero after zooming") << QList<int>{Qt::Key_Plus, Qt::Key_Plus, Qt::Key_0} << 1.0;
    }
    void zoomKeys()
    {
        QFETCH(QList<int>, keys);
        QFETCH(double, zoom);
        Preview &preview = Zoomable(1);
        QTRY_COMPARE_WITH_TIMEOUT(preview.View().zoomFactor(), 1.0, WaitMs);
        QWidget *target = preview.View().focusProxy() ? preview.View().focusProxy() : &preview.View();
        target->setFocus();
        for (const int key : keys) {
            const double before = preview.View().zoomFactor();
            QTest::keyClick(target, Qt::Key(key), Qt::ControlModifier);
            if (key != Qt::Key_0)
                QTRY_VERIFY_WITH_TIMEOUT(!qFuzzyCompare(preview.View().zoomFactor(), before), WaitMs);
        }
        QTRY_COMPARE_WITH_TIMEOUT(preview.View().zoomFactor(), zoom, WaitMs);
    }

    void controlWheelZooms_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<double>("zoom");
        QTest::newRow("up") << 120 << 1.1;
        QTest::newRow("down") << -120 << 0.9;
    }
    void controlWheelZooms()
    {
        QFETCH(int, delta);
        QFETCH(double, zoom);
        Preview &preview = Zoomable(0);
        QTRY_COMPARE_WITH_TIMEOUT(preview.View().zoomFactor(), 1.0, WaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(preview.View().focusProxy() != nullptr, WaitMs);
        QWidget *target = preview.View().focusProxy();
        const QPointF at(20, 20);
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
        QTRY_COMPARE_WITH_TIMEOUT(preview.View().zoomFactor(), zoom, WaitMs);
    }

    void fitStepShowsTheWholePage()
    {
        // 400 x 300 table cells are 800 x 600 pixels and more: a fit step below 100 % exists.
        Preview preview(Decoded(1), true);
        const QSizeF content = preview.dialog->Virtual()->ContentSize();
        // Cells of 2 x 2 pixels and the body's margins of 8.
        QCOMPARE(content, QSizeF(2 * 400 + 16, 2 * 300 + 16));
        const double fit = ZoomSteps::Fit(preview.View().width(), preview.View().height(), content.width(),
                                          content.height());
        QVERIFY(fit < 1.0);
        // Stepping down from 100 % passes the fit level on its place in the list.
        double zoom = 1.0;
        while (zoom > fit + 0.005) {
            const double next = ZoomSteps::Next(zoom, fit, -1);
            preview.dialog->ZoomOut();
            QTRY_COMPARE_WITH_TIMEOUT(preview.View().zoomFactor(), next, WaitMs);
            zoom = next;
        }
        QCOMPARE(zoom, fit);
        // At the fit level nothing is left to scroll, and the window follows the zoom: it holds
        // every row and column of the picture.
        QTRY_VERIFY_WITH_TIMEOUT(preview.dialog->Virtual()->Window() == QRect(0, 0, 400, 300), WaitMs);
    }

    void zoomSteps_data()
    {
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("fit");
        QTest::addColumn<int>("direction");
        QTest::addColumn<double>("next");
        QTest::newRow("up from 100 %") << 1.0 << 1.0 << 1 << 1.1;
        QTest::newRow("down from 100 %") << 1.0 << 1.0 << -1 << 0.9;
        QTest::newRow("down to the fit level") << 0.8 << 0.77 << -1 << 0.77;
        QTest::newRow("down past the fit level") << 0.77 << 0.77 << -1 << 0.75;
        QTest::newRow("up from the fit level") << 0.77 << 0.77 << 1 << 0.8;
        QTest::newRow("fit below the engine's limit") << 0.33 << 0.1 << -1 << 0.25;
        QTest::newRow("at the bottom") << 0.25 << 0.1 << -1 << 0.25;
        QTest::newRow("at the top") << 5.0 << 1.0 << 1 << 5.0;
        QTest::newRow("between steps") << 1.05 << 1.0 << 1 << 1.1;
    }
    void zoomSteps()
    {
        QFETCH(double, current);
        QFETCH(double, fit);
        QFETCH(int, direction);
        QFETCH(double, next);
        QCOMPARE(ZoomSteps::Next(current, fit, direction), next);
    }

    void escapeCloses()
    {
        Preview preview(Decoded(2), true);
        QTRY_VERIFY_WITH_TIMEOUT(preview.View().focusProxy() != nullptr, WaitMs);
        preview.View().focusProxy()->setFocus();
        QTest::keyClick(preview.View().focusProxy(), Qt::Key_Escape);
        QTRY_VERIFY(!preview.dialog->isVisible());
        QCOMPARE(preview.dialog->result(), int(QDialog::Rejected));
    }

    void endedPageProcessIsShown()
    {
        Preview preview(Decoded(0), true);
        const qint64 pid = preview.Page()->renderProcessPid();
        QVERIFY(pid > 0);
        QCOMPARE(preview.dialog->MessageText(), QString());
        QSignalSpy ended(preview.Page(), &QWebEnginePage::renderProcessTerminated);
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        QVERIFY(ended.wait(WaitMs));
        QCOMPARE(preview.dialog->MessageText(), CReViewDlg::TerminatedText());
        QVERIFY(!preview.View().isVisible());
        // The program goes on: the window still resizes, scrolls nothing and closes normally.
        preview.dialog->resize(preview.dialog->size() + QSize(30, 20));
        QTRY_COMPARE(preview.dialog->findChild<QLabel *>()->size(), preview.View().size());
        preview.dialog->ZoomIn();
        QTest::qWait(100);
        preview.dialog->reject();
        QVERIFY(!preview.dialog->isVisible());
    }

    // The page is laid out from the picture's size while the pixels decode, and nothing reads the
    // pixels before they are there.
    void laidOutBeforeThePixels()
    {
        PreviewContent content = PreviewCommand::Content(Decoded(0));
        auto reads = std::make_shared<int>(0);
        const auto html = content.html;
        content.html = [html, reads](int row, int rows, int column, int columns) {
            ++*reads;
            return html(row, rows, column, columns);
        };
        CReViewDlg dialog(nullptr);
        dialog.SetWholePageLimit(0);
        dialog.resize(560, 420);
        dialog.SetContent(content, false);
        dialog.show();
        QVERIFY(dialog.Virtual() != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.Virtual()->PageSize().isEmpty(), WaitMs);
        QTest::qWait(200);
        QCOMPARE(*reads, 0);
        QVERIFY(!dialog.IsContentShown());
        QTRY_COMPARE_WITH_TIMEOUT(dialog.MessageText(), CReViewDlg::WorkingText(), 2000);
        dialog.SetPixelsReady();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.IsContentShown(), WaitMs);
        QVERIFY(*reads > 0);
    }

    // A header that told another size than the decoded picture has (the file replaced between the
    // two): the page is laid out again for the picture's own.
    void decodedSizeWins()
    {
        CReViewDlg dialog(nullptr);
        dialog.SetWholePageLimit(0);
        PictureInfo told;
        told.width = 30;
        told.height = 20;
        PreviewLoader loader(&dialog, m_picture, told, ConversionSettings(1, QStringLiteral("0"), 10));
        QSignalSpy decoded(&loader, &PreviewLoader::decoded);
        dialog.show();
        QVERIFY(decoded.wait(WaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(dialog.IsContentShown(), WaitMs);
        // Cells of 2 x 2 pixels and the body's margins of 8.
        QCOMPARE(dialog.Virtual()->ContentSize(), QSizeF(2 * 400 + 16, 2 * 300 + 16));
    }

    void workingShowsUntilTheContentArrives()
    {
        CReViewDlg dialog(nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.MessageText(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(dialog.MessageText(), CReViewDlg::WorkingText(), 2000);
        QSignalSpy shown(&dialog, &CReViewDlg::contentShown);
        dialog.SetContent(PreviewCommand::Content(Decoded(2)));
        QVERIFY(shown.wait(WaitMs));
        QCOMPARE(dialog.MessageText(), QString());
    }
};

QTEST_MAIN(VirtualPageTest)

#include "tst_VirtualPage.moc"
