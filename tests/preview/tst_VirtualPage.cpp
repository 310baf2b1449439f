// The preview at any size: the virtualised page looks exactly like the whole page, in every mode
// and at every place.
#include "PreviewWindows.h"
#include "VirtualPage.h"
#include "WebEngineStart.h"

#include <QSignalBlocker>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

using namespace Qt::StringLiterals;
using namespace PreviewTesting;

class TestVirtualPage : public QObject
{
    Q_OBJECT

public:
    static void initMain() { StartWebEngineTest(); }

private:
    // A whole page of coloured characters is the dearest thing these tests ask of the engine, so
    // the settings that do not need the larger picture show a smaller one, still larger than the
    // view in both directions and than the first sample that measures the page.
    NoisePicture m_picture;
    NoisePicture m_smaller{QSize(256, 200)};

    // The whole page of each picture and setting, laid out once for every test that compares with it.
    std::map<std::tuple<QString, int, QString, int>, std::unique_ptr<Preview>> m_whole;

    // Starts laying the whole page out if it is not yet; WaitShown() waits for it.
    Preview &Whole(const QString &path, int mode, const QString &fill = QStringLiteral("0"),
                   int fontSize = 10, bool wait = true)
    {
        std::unique_ptr<Preview> &preview = m_whole[{path, mode, fill, fontSize}];
        if (!preview)
            preview = std::make_unique<Preview>(
                PreviewCommand::Content(PreviewTesting::Decoded(path, mode, fill, fontSize)), false, wait);
        return *preview;
    }
    Preview &Whole(int mode) { return Whole(m_smaller.path, mode); }
    // One virtualised window for the comparisons, given each content in turn as the loader gives
    // a window the decoded picture: a new window would cost the engine a page process of its own.
    std::unique_ptr<Preview> m_virtualised;

    // Gives the window the content; waits until it is shown unless told not to (VirtualisedShown()).
    Preview &Virtualised(const PreviewContent &content, bool wait = true)
    {
        if (!m_virtualised)
            m_virtualised = std::make_unique<Preview>(content, true, false);
        else
            m_virtualised->dialog->SetContent(content);
        if (wait)
            VirtualisedShown();
        return *m_virtualised;
    }
    bool VirtualisedShown()
    {
        CReViewDlg &dialog = *m_virtualised->dialog;
        if (QTest::qWaitForWindowExposed(&dialog) &&
            WaitUntil([&] { return dialog.Virtual() != nullptr && dialog.Virtual()->IsShown(); }, WaitMs))
            return true;
        qWarning("the preview did not show the new content");
        return false;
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

    std::shared_ptr<const PreviewPicture> Decoded(int mode)
    {
        return PreviewTesting::Decoded(m_smaller.path, mode);
    }

private slots:
    void cleanupTestCase()
    {
        m_whole.clear();
        m_virtualised.reset();
    }

    void initTestCase()
    {
        QVERIFY(m_picture.Save());
        QVERIFY(m_smaller.Save());
    }

    void looksLikeTheWholePage_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("fill");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<bool>("larger");
        // Small characters: the first sample of rows and columns that measures the page fits in
        // the view, so a larger one is measured. Table cells are small: only the larger picture's
        // are larger than the view.
        QTest::newRow("characters") << 0 << u"0"_s << 10 << false;
        QTest::newRow("wide characters") << 0 << QString::fromUtf8("\xc3\xa9") << 10 << false;
        QTest::newRow("small characters") << 0 << u"0"_s << 4 << true;
        QTest::newRow("table") << 1 << u"0"_s << 10 << true;
        QTest::newRow("text") << 2 << u"0"_s << 10 << false;
    }
    // Every place is compared in the same pair of windows: each window costs the engine a page
    // of its own, and what the virtualised page keeps from one place must not spoil the next.
    void looksLikeTheWholePage()
    {
        QFETCH(int, mode);
        QFETCH(QString, fill);
        QFETCH(int, fontSize);
        QFETCH(bool, larger);
        const QString path = larger ? m_picture.path : m_smaller.path;
        const auto picture = PreviewTesting::Decoded(path, mode, fill, fontSize);
        // Both windows lay their pages out at the same time: most of that is waiting.
        Preview &whole = Whole(path, mode, fill, fontSize, false);
        Preview &virtualised = Virtualised(PreviewCommand::Content(picture), false);
        QVERIFY(whole.WaitShown());
        QVERIFY(VirtualisedShown());
        QVERIFY(whole.dialog->Virtual() == nullptr);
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
            QVERIFY(WaitUntil([&] { return !virtualised.dialog->Virtual()->IsPending(); }, WaitMs));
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

    // Wheel notches, clicks on the scroll bars, keys and zoom steps, each taken by the page before
    // the next comes (the page says it has moved or zoomed), while the engine tells nothing of the
    // scrolls (as it may stop doing): then every row in view is drawn, as the whole page shows
    // that place.
    void stepsEndWithTheViewDrawn_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("characters") << 0;
        QTest::newRow("table") << 1;
        QTest::newRow("text") << 2;
    }
    void stepsEndWithTheViewDrawn() // NOLINT(readability-function-size): one sequence of steps
    {
        QFETCH(int, mode);
        // Table cells are small: only the larger picture's scroll far enough both ways.
        const QString path = mode == 1 ? m_picture.path : m_smaller.path;
        Preview &whole = Whole(path, mode);
        Preview &virtualised = Virtualised(PreviewCommand::Content(PreviewTesting::Decoded(path, mode)));
        VirtualPage *page = virtualised.dialog->Virtual();
        QVERIFY(page != nullptr);
        QVERIFY(virtualised.ReachedPosition(virtualised.ScrollTo(0, 0)));
        WAIT_VERIFY(virtualised.View().focusProxy() != nullptr, WaitMs);
        QWidget *input = virtualised.View().focusProxy();
        input->setFocus();
        const QSignalBlocker noReports(virtualised.Page());

        const auto wheel = [input](QPoint delta) {
            const QPointF at(40, 40);
            QWheelEvent event(at, input->mapToGlobal(at), QPoint(), delta, Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(input, &event);
        };
        // A click on a scroll bar's track, past its thumb: a page on.
        const auto track = [input](QPoint at) {
            QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, at);
        };
        const auto key = [input](Qt::Key k) { QTest::keyClick(input, k); };
        const QSize size = input->size();
        // Each step moves the page, here or there, or zooms it (which changes its view's size).
        struct Step
        {
            const char *name;
            std::function<void()> take;
            bool zooms = false;
        };
        const std::vector<Step> steps = {
            {"wheel down", [&] { wheel(QPoint(0, -120)); }},
            {"wheel down", [&] { wheel(QPoint(0, -120)); }},
            {"wheel right", [&] { wheel(QPoint(-120, 0)); }},
            {"vertical track", [&] { track(QPoint(size.width() - 6, size.height() - 30)); }},
            {"arrow up", [&] { key(Qt::Key_Up); }},
            {"horizontal track", [&] { track(QPoint(size.width() - 30, size.height() - 6)); }},
            {"page up", [&] { key(Qt::Key_PageUp); }},
            {"arrow left", [&] { key(Qt::Key_Left); }},
            // What Control with the wheel or minus does (tst_PreviewWindow has those); a modifier
            // sent to the view would stay pressed there for the next step.
            {"zoom out", [&] { virtualised.dialog->ZoomOut(); }, true},
            {"arrow down", [&] { key(Qt::Key_Down); }},
            {"zoom in", [&] { virtualised.dialog->ZoomIn(); }, true},
            {"page down", [&] { key(Qt::Key_PageDown); }},
        };
        for (const Step &step : steps) {
            WAIT_VERIFY(!page->IsPending(), WaitMs);
            const QVariantList before = virtualised.PageView();
            step.take();
            const auto taken = [&] {
                const QVariantList now = virtualised.PageView();
                return step.zooms ? now.mid(2) != before.mid(2) : now.mid(0, 2) != before.mid(0, 2);
            };
            QVERIFY2(WaitUntil(taken, WaitMs), qPrintable(u"%1: the page stayed at %2"_s.arg(
                                                   QLatin1String(step.name), Describe(before))));
        }
        QCOMPARE(virtualised.View().zoomFactor(), 1.0);
        const QVariantList at = virtualised.PageView();
        const QPointF position(at.value(0).toDouble(), at.value(1).toDouble());
        QVERIFY2(position.x() > 0 && position.y() > 0, qPrintable(Describe(at)));
        WAIT_VERIFY(page->ScrollPosition() == position && !page->IsPending(), WaitMs);

        const QVariantList wholeAt = whole.ScrollToPoint(position);
        QCOMPARE(wholeAt.value(0).toDouble(), position.x());
        QCOMPARE(wholeAt.value(1).toDouble(), position.y());
        whole.client = QRect(0, 0, wholeAt.value(4).toInt(), wholeAt.value(5).toInt());
        virtualised.client = whole.client;
        const QString differs = Differs(virtualised, SettledShot(whole));
        QVERIFY2(differs.isEmpty(), qPrintable(u"at %1: "_s.arg(Describe(at)) + differs));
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
        Preview &virtualised = Virtualised(PreviewCommand::Content(Decoded(0)));
        for (const QPointF &place : {QPointF(0, 0), QPointF(0.5, 0.5), QPointF(0.5, 0.6)}) {
            const auto [wholeAt, expected] = WholeAt(Whole(0), place.x(), place.y());
            QCOMPARE(virtualised.ScrollTo(place.x(), place.y()), wholeAt);
            QVERIFY(virtualised.ReachedPosition(wholeAt));
            QVERIFY(WaitUntil([&] { return virtualised.dialog->Virtual()->IsSettled(); }, WaitMs));
            virtualised.client = Whole(0).client;
            const QString differs = Differs(virtualised, expected);
            QVERIFY2(differs.isEmpty(),
                     qPrintable(QStringLiteral("at %1, %2: ").arg(place.x()).arg(place.y()) + differs));
        }
    }
};

QTEST_MAIN(TestVirtualPage)

#include "tst_VirtualPage.moc"
