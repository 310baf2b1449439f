// The preview window around the virtualised page: zoom keys and steps, a resize, Escape, the page's
// process ending, and what it shows before the picture's pixels are there.
#include "PictureInfo.h"
#include "PictureSource.h"
#include "PreviewLoader.h"
#include "PreviewWindows.h"
#include "VirtualPage.h"
#include "WebEngineStart.h"
#include "ZoomSteps.h"

#include <QLabel>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>
#include <csignal>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;
using namespace PreviewTesting;

class TestPreviewWindow : public QObject
{
    Q_OBJECT

public:
    static void initMain() { StartWebEngineTest(); }

private:
    NoisePicture m_picture;
    QTemporaryDir m_cutDir;
    QThreadPool m_pool; // the window's pool, where the loader's tasks run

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

    std::shared_ptr<const PreviewPicture> Decoded(int mode, const QString &fill = QStringLiteral("0"),
                                                  int fontSize = 10)
    {
        return PreviewTesting::Decoded(m_picture.path, mode, fill, fontSize);
    }

private slots:
    void cleanupTestCase() { m_zoomable.clear(); }

    void initTestCase() { QVERIFY(m_picture.Save()); }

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
        WAIT_VERIFY(!preview.dialog->Virtual()->IsPending(), WaitMs);
        // The page is measured again a moment after the resize, and the window placed anew.
        QSignalSpy placed(preview.dialog->Virtual(), &VirtualPage::windowPlaced);
        preview.dialog->resize(preview.dialog->size() + QSize(40, 30));
        QVERIFY(placed.wait(WaitMs));
        WAIT_VERIFY(!preview.dialog->Virtual()->IsPending(), WaitMs);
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
        WAIT_COMPARE(preview.View().zoomFactor(), 1.0, WaitMs);
        QWidget *target = preview.View().focusProxy() ? preview.View().focusProxy() : &preview.View();
        target->setFocus();
        for (const int key : keys) {
            const double before = preview.View().zoomFactor();
            QTest::keyClick(target, Qt::Key(key), Qt::ControlModifier);
            if (key != Qt::Key_0)
                WAIT_VERIFY(!qFuzzyCompare(preview.View().zoomFactor(), before), WaitMs);
        }
        WAIT_COMPARE(preview.View().zoomFactor(), zoom, WaitMs);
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
        WAIT_COMPARE(preview.View().zoomFactor(), 1.0, WaitMs);
        WAIT_VERIFY(preview.View().focusProxy() != nullptr, WaitMs);
        QWidget *target = preview.View().focusProxy();
        const QPointF at(20, 20);
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
        WAIT_COMPARE(preview.View().zoomFactor(), zoom, WaitMs);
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
            WAIT_COMPARE(preview.View().zoomFactor(), next, WaitMs);
            zoom = next;
        }
        QCOMPARE(zoom, fit);
        // At the fit level nothing is left to scroll, and the window follows the zoom: it holds
        // every row and column of the picture.
        WAIT_VERIFY(preview.dialog->Virtual()->Window() == QRect(0, 0, 400, 300), WaitMs);
    }

    // Zoomed far out, coloured characters are painted as cells of their colours rather than laid
    // out one element each; back at 100 % they are characters again.
    void zoomedOutCharactersArePainted()
    {
        Preview &preview = Zoomable(0);
        WAIT_COMPARE(preview.View().zoomFactor(), 1.0, WaitMs);
        VirtualPage *page = preview.dialog->Virtual();
        WAIT_VERIFY(!page->IsPending(), WaitMs);
        QVERIFY(!page->PaintsCells());
        for (double zoom = 1.0; zoom > ZoomSteps::Minimum + 0.005;) {
            preview.dialog->ZoomOut();
            WAIT_VERIFY(preview.View().zoomFactor() < zoom, WaitMs);
            zoom = preview.View().zoomFactor();
        }
        WAIT_VERIFY(page->PaintsCells() && !page->IsPending(), WaitMs);
        const auto characters = [&] {
            return Evaluate(preview.Page(), QStringLiteral("document.querySelectorAll('font').length"))
                .toInt();
        };
        QCOMPARE(characters(), 0);
        preview.dialog->ZoomReset();
        WAIT_VERIFY(!page->PaintsCells() && !page->IsPending(), WaitMs);
        QVERIFY(characters() > 0);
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
        WAIT_VERIFY(preview.View().focusProxy() != nullptr, WaitMs);
        preview.View().focusProxy()->setFocus();
        QTest::keyClick(preview.View().focusProxy(), Qt::Key_Escape);
        WAIT_VERIFY(!preview.dialog->isVisible(), 5000);
        QCOMPARE(preview.dialog->result(), int(QDialog::Rejected));
    }

    void endedPageProcessIsShown()
    {
        Preview preview(Decoded(0), true);
        const qint64 pid = preview.Page()->renderProcessPid();
        QVERIFY(pid > 0);
        QCOMPARE(preview.dialog->MessageText(), QString());
        QSignalSpy ended(preview.Page(), &QWebEnginePage::renderProcessTerminated);
        QSignalSpy failed(preview.dialog.get(), &CReViewDlg::failed);
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        QVERIFY(ended.wait(WaitMs));
        QCOMPARE(preview.dialog->MessageText(), CReViewDlg::TerminatedText());
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.constFirst().constFirst().toString(), CReViewDlg::TerminatedText());
        QVERIFY(!preview.View().isVisible());
        // The program goes on: the window still resizes, scrolls nothing and closes normally.
        preview.dialog->resize(preview.dialog->size() + QSize(30, 20));
        WAIT_COMPARE(preview.dialog->findChild<QLabel *>()->size(), preview.View().size(), 5000);
        preview.dialog->ZoomIn();
        Pause(100);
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
        WAIT_VERIFY(!dialog.Virtual()->PageSize().isEmpty(), WaitMs);
        Pause(200);
        QCOMPARE(*reads, 0);
        QVERIFY(!dialog.IsContentShown());
        WAIT_COMPARE(dialog.MessageText(), CReViewDlg::WorkingText(), 2000);
        dialog.SetPixelsReady();
        WAIT_VERIFY(dialog.IsContentShown(), WaitMs);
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
        PreviewLoader loader(&m_pool, &dialog, m_picture.path, told,
                             ConversionSettings(1, QStringLiteral("0"), 10));
        QSignalSpy decoded(&loader, &PreviewLoader::decoded);
        dialog.show();
        QVERIFY(decoded.wait(WaitMs));
        WAIT_VERIFY(dialog.IsContentShown(), WaitMs);
        // Cells of 2 x 2 pixels and the body's margins of 8.
        QCOMPARE(dialog.Virtual()->ContentSize(), QSizeF(2 * 400 + 16, 2 * 300 + 16));
    }

    // The header is read on a task too (held there by the test): the window shows at once and
    // says it is working, and the page is laid out once the header is read.
    void headerIsReadOnAWorker()
    {
        struct Gate
        {
            QSemaphore reached;
            QSemaphore passes;
        };
        auto gate = std::make_shared<Gate>();
        const auto open = qScopeGuard([gate] { gate->passes.release(1000); });
        CReViewDlg dialog(nullptr);
        dialog.SetWholePageLimit(0);
        PreviewLoader loader(
            &m_pool, &dialog, m_picture.path, ConversionSettings(2, QStringLiteral("0"), 10),
            [gate](const QString &path, PictureInfo &info, const std::atomic_bool *cancel, DecodeError *) {
                gate->reached.release();
                gate->passes.acquire();
                return PictureSource::Info(path, info, true, cancel);
            });
        dialog.show();
        QVERIFY(gate->reached.tryAcquire(1, WaitMs));
        WAIT_COMPARE(dialog.MessageText(), CReViewDlg::WorkingText(), WaitMs);
        QVERIFY(dialog.Virtual() == nullptr);
        QSignalSpy decoded(&loader, &PreviewLoader::decoded);
        gate->passes.release();
        QVERIFY(decoded.wait(WaitMs));
        WAIT_VERIFY(dialog.IsContentShown(), WaitMs);
        QCOMPARE(dialog.Virtual()->ContentSize().isEmpty(), false);
    }

    // A header that announces more than memory could hold is refused before anything is decoded,
    // and a file that is no picture fails without a reason.
    void headerRefusals_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<DecodeFailure>("failure");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no picture") << QStringLiteral(TAVOLINE_TEST_DATA "/make-decoder-fixtures")
                                    << DecodeFailure::NotAPicture << u"not a picture"_s;
        QTest::newRow("claiming 65500 x 65500")
            << QStringLiteral(TAVOLINE_TEST_DATA "/claims-65500.png") << DecodeFailure::TooLarge
            << u"too large to decode: needs 12871 MB"_s;
        // Cut within its header: the decoder's reason, not "not a picture".
        QFile whole(QStringLiteral(TAVOLINE_TEST_DATA "/decoders/jpeg-420.jpg"));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        QFile cut(m_cutDir.filePath(QStringLiteral("cut.jpg")));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        QVERIFY(cut.write(whole.read(100)) == 100);
        QTest::newRow("header cut short")
            << cut.fileName() << DecodeFailure::Damaged << u"damaged picture: file ends early"_s;
    }
    void headerRefusals()
    {
        QFETCH(QString, picture);
        QFETCH(DecodeFailure, failure);
        QFETCH(QString, reason);
        CReViewDlg dialog(nullptr);
        PreviewLoader loader(&m_pool, &dialog, picture, ConversionSettings(1, QStringLiteral("0"), 10));
        QSignalSpy failed(&loader, &PreviewLoader::failed);
        QVERIFY(failed.wait(WaitMs));
        QCOMPARE(failed.constFirst().at(0).value<DecodeFailure>(), failure);
        const QString told = failed.constFirst().at(1).toString();
        QVERIFY2(told.startsWith(reason), qPrintable(told));
        QVERIFY(dialog.Virtual() == nullptr);
    }

    // A reason the caller gives takes the page's place, whether the window is open already or
    // not yet, and stays there when content comes after all.
    void failureTakesThePagesPlace_data()
    {
        QTest::addColumn<bool>("open");
        QTest::newRow("open") << true;
        QTest::newRow("before it opens") << false;
    }
    void failureTakesThePagesPlace()
    {
        QFETCH(bool, open);
        CReViewDlg dialog(nullptr);
        QSignalSpy failed(&dialog, &CReViewDlg::failed);
        const QString reason = u"damaged: cut short after row 12"_s;
        if (open) {
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        }
        dialog.ShowFailure(reason);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.constFirst().constFirst().toString(), reason);
        QVERIFY(dialog.HasFailed());
        QCOMPARE(dialog.MessageText(), reason);
        QVERIFY(!dialog.HtmlCtrl().isVisible());
        QCOMPARE(dialog.findChild<QLabel *>()->geometry(), dialog.HtmlCtrl().geometry());
        dialog.SetContent(PreviewCommand::Content(Decoded(2)));
        WAIT_VERIFY(dialog.IsContentShown(), WaitMs);
        QCOMPARE(dialog.MessageText(), reason);
        QVERIFY(!dialog.HtmlCtrl().isVisible());
    }

    void workingShowsUntilTheContentArrives()
    {
        CReViewDlg dialog(nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.MessageText(), QString());
        WAIT_COMPARE(dialog.MessageText(), CReViewDlg::WorkingText(), 2000);
        QSignalSpy shown(&dialog, &CReViewDlg::contentShown);
        dialog.SetContent(PreviewCommand::Content(Decoded(2)));
        QVERIFY(shown.wait(WaitMs));
        QCOMPARE(dialog.MessageText(), QString());
    }
};

QTEST_MAIN(TestPreviewWindow)

#include "tst_PreviewWindow.moc"
