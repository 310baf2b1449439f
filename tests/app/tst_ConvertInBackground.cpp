// Convert as one step that does not freeze the window: the event loop keeps turning during a long
// conversion, the dialog's commands wait meanwhile, progress shows after a delay, Escape and the
// cancel button cancel without touching an earlier output, and closing cancels.
#include "CConverterDlg.h"
#include "COutputStatusBar.h"
#include "DialogFixture.h"
#include "EntryGate.h"
#include "ModalAnswer.h"
#include "PictureSelection.h"
#include "SinglePictureCommand.h"
#include "TestFiles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using TestFiles::Entries;
using TestFiles::ReadAll;
using TestFiles::WriteAll;
using namespace Qt::StringLiterals;

namespace {

constexpr int Timeout = 60000;

} // namespace

class TestConvertInBackground : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<CConverterDlg> m_dlg;
    RecordingLauncher *m_launcher = nullptr;
    std::unique_ptr<EntryGate> m_gate;

    CConverterDlg &Dlg() { return *m_dlg; }
    QString Path(const QString &name) const { return m_dir.filePath(name); }
    QPushButton *ConvertButton()
    {
        return qobject_cast<QPushButton *>(Dlg().GetDlgItem(CConverterDlg::IdConvert));
    }
    QProgressBar *Bar() { return Dlg().StatusBar()->ProgressBar(); }
    QPushButton *CancelButton() { return Dlg().StatusBar()->CancelButton(); }
    bool Idle() { return Dlg().Conversion()->IsIdle(); }

    // Every later conversion's worker waits at the gate before it starts converting.
    void HoldWorkers()
    {
        m_gate = std::make_unique<EntryGate>(QString());
        Dlg().Conversion()->SetHold([reader = m_gate->Reader()] { reader(); });
    }

    // Chooses picture in text mode and clicks Convert; true once its worker waits at the gate.
    bool StartHeld(const QString &picture)
    {
        HoldWorkers();
        if (SelectPictureAndWait(Dlg(), picture) != 1)
            return false;
        qobject_cast<QRadioButton *>(Dlg().GetDlgItem(CConverterDlg::IdModeTxt))->click();
        ConvertButton()->setFocus(Qt::TabFocusReason);
        QTest::mouseClick(ConvertButton(), Qt::LeftButton, {}, QPoint(5, 5));
        return m_gate->WaitReached(Timeout);
    }

    // An earlier output of pic.png, converted, with the Open button showing it.
    bool ConvertOnce()
    {
        SelectPictureAndWait(Dlg(), Path(u"pic.png"_s));
        qobject_cast<QRadioButton *>(Dlg().GetDlgItem(CConverterDlg::IdModeTxt))->click();
        ConvertButton()->click();
        return QTest::qWaitFor([this] { return Idle(); }, Timeout) &&
               Dlg().StatusText() == u"pic.png 转换完成!" && Dlg().OpenButton()->isVisible();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(TestFiles::SavePicture(Path(u"pic.png"_s), 30, 20));
    }

    void init()
    {
        QVERIFY(OpenRecordingDialog(m_dlg, m_launcher));
        QFile::remove(Path(u"pic.png.txt"_s));
    }

    void cleanup()
    {
        if (m_gate)
            m_gate->Open();
        m_dlg.reset();
        m_gate.reset();
    }

    // The window's thread keeps turning while a picture converts: the output is a named pipe that
    // nobody reads yet, so the worker stops mid-picture once the pipe is full, and stays there
    // while the window's timers show the progress of the rows done so far. Converting on the
    // window's thread, nothing would show until the pipe was read.
    void eventLoopKeepsTurningDuringALongConversion()
    {
        const QString picture = Path(u"large.png"_s);
        constexpr int Width = 2000;
        constexpr int Height = 1500;
        {
            QImage image(Width, Height, QImage::Format_RGB32);
            for (int y = 0; y < image.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    line[x] = qRgb(x & 255, y & 255, (x * 7 + y * 13) & 255);
            }
            QImageWriter writer(picture, "png");
            writer.setCompression(1);
            QVERIFY(writer.write(image));
        }
        const QByteArray pipe = QFile::encodeName(picture + u".txt"_s);
        QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
        // Opened for reading first, without blocking, so that the worker's open finds a reader.
        const int reader = ::open(pipe.constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        const auto cleanUp = qScopeGuard([reader, picture] {
            ::close(reader);
            QFile::remove(picture + u".txt"_s);
            QFile::remove(picture);
        });
        QCOMPARE(SelectPictureAndWait(Dlg(), picture), 1);
        qobject_cast<QRadioButton *>(Dlg().GetDlgItem(CConverterDlg::IdModeTxt))->click();

        ConvertButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(Bar()->isVisible() && Bar()->value() > 0, Timeout);
        QVERIFY(Bar()->value() < Height);
        QCOMPARE(Bar()->maximum(), Height); // from the header the worker read
        QVERIFY(!Idle());
        QCOMPARE(Dlg().StatusText(), u"正在转换: large.png"_s);

        // Read what the worker writes until it is done.
        qint64 received = 0;
        char buffer[65536];
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
                    received += n;
                return Idle();
            },
            Timeout));
        for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
            received += n;
        QCOMPARE(Dlg().StatusText(), u"large.png 转换完成!"_s);
        // Written into, not replaced: bare line feeds.
        QCOMPARE(received, qint64(Width + 1) * Height);
    }

    // A refused font size does not stop Convert: the box puts the focus on the field with its text
    // selected, the conversion goes on with the earlier size, and when it ends the field still has
    // the focus and its whole text selected, to be typed over.
    void refusalSelectionStaysAfterTheConversion()
    {
        QVERIFY(TestFiles::SavePicture(Path(u"tall.png"_s), 4, 300));
        HoldWorkers();
        QCOMPARE(SelectPictureAndWait(Dlg(), Path(u"tall.png"_s)), 1);
        Dlg().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&Dlg()));
        auto *size = qobject_cast<QLineEdit *>(Dlg().GetDlgItem(CConverterDlg::IdFontSize));
        size->setText(u"abc"_s);
        ModalAnswer<QMessageBox> box([](QMessageBox *message) { message->accept(); });
        ConvertButton()->click();
        QVERIFY(box.Answered());
        QVERIFY(m_gate->WaitReached(Timeout));
        QVERIFY(!Idle());
        QVERIFY(QTest::qWaitForWindowActive(&Dlg()));
        m_gate->Open();
        QTRY_VERIFY_WITH_TIMEOUT(Idle(), Timeout);
        QCOMPARE(Dlg().StatusText(), u"tall.png 转换完成!"_s);
        QCOMPARE(QApplication::focusWidget(), size);
        QCOMPARE(size->selectedText(), u"abc"_s);
        QFile::remove(Path(u"tall.png.txt"_s));
    }

    // While the worker runs, the dialog is one step for the user: its controls are disabled, and
    // Enter, the context menu and drops do nothing. Quick work shows no progress; it appears
    // after the delay, with the picture's name, and everything is back at the end.
    void commandsWaitAndProgressShows()
    {
        QVERIFY(TestFiles::SavePicture(Path(u"tall.png"_s), 4, 300));
        Dlg().SetStatusText(u"earlier"_s);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(StartHeld(Path(u"tall.png"_s)));
        QVERIFY(!Idle());
        for (int id : {CConverterDlg::IdPicturePath, CConverterDlg::IdChoosePicture, CConverterDlg::IdConvert,
                       CConverterDlg::IdSourceFolder, CConverterDlg::IdChooseSource, CConverterDlg::IdBatch,
                       CConverterDlg::IdModeHtml, CConverterDlg::IdModeTable, CConverterDlg::IdModeTxt,
                       CConverterDlg::IdFill, CConverterDlg::IdFontSize, CConverterDlg::IdOutputFolder,
                       CConverterDlg::IdChooseOutput, CConverterDlg::IdPreview})
            QVERIFY2(!Dlg().GetDlgItem(id)->isEnabled(), qPrintable(QString::number(id)));
        if (clock.elapsed() < CConverterDlg::ProgressDelay.count()) {
            QVERIFY(!Bar()->isVisible());
            QCOMPARE(Dlg().StatusText(), u"earlier"_s);
        }

        QTest::keyClick(&Dlg(), Qt::Key_Return);
        QVERIFY(Dlg().isVisible());
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(Path(u"pic.png"_s))});
        QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&Dlg(), &drop);
        QCOMPARE(Dlg().PicturePath(), Path(u"tall.png"_s));
        ConvertButton()->click(); // disabled: nothing
        QVERIFY(!m_gate->WaitReached(0));

        QTRY_VERIFY_WITH_TIMEOUT(Bar()->isVisible(), Timeout);
        QVERIFY(clock.elapsed() >= CConverterDlg::ProgressDelay.count());
        QCOMPARE(Dlg().StatusText(), u"正在转换: tall.png"_s);
        QCOMPARE(Bar()->maximum(), 0); // the worker, held before it starts, has not read the header
        QCOMPARE(Bar()->value(), 0);
        QVERIFY(CancelButton()->isVisible() && CancelButton()->isEnabled());
        QVERIFY(!Dlg().OpenButton()->isVisible());

        m_gate->Open();
        QTRY_VERIFY_WITH_TIMEOUT(Idle(), Timeout);
        QCOMPARE(Dlg().StatusText(), u"tall.png 转换完成!"_s);
        QVERIFY(!Bar()->isVisible());
        QVERIFY(!CancelButton()->isVisible());
        QVERIFY(Dlg().OpenButton()->isVisible());
        for (int id :
             {CConverterDlg::IdPicturePath, CConverterDlg::IdChoosePicture, CConverterDlg::IdConvert,
              CConverterDlg::IdSourceFolder, CConverterDlg::IdChooseSource, CConverterDlg::IdBatch,
              CConverterDlg::IdModeHtml, CConverterDlg::IdModeTable, CConverterDlg::IdModeTxt,
              CConverterDlg::IdOutputFolder, CConverterDlg::IdChooseOutput, CConverterDlg::IdPreview})
            QVERIFY2(Dlg().GetDlgItem(id)->isEnabled(), qPrintable(QString::number(id)));
        // The text mode keeps fill and font size off, as before.
        QVERIFY(!Dlg().GetDlgItem(CConverterDlg::IdFill)->isEnabled());
        QVERIFY(!Dlg().GetDlgItem(CConverterDlg::IdFontSize)->isEnabled());
        QCOMPARE(QApplication::focusWidget(), ConvertButton());
        QCOMPARE(QFileInfo(Path(u"tall.png.txt"_s)).size(), qint64(4 + 2) * 300);
        QVERIFY(QFile::remove(Path(u"tall.png.txt"_s)));
    }

    void cancel_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::addColumn<bool>("earlierOutput");
        QTest::newRow("escape") << true << true;
        QTest::newRow("cancel button") << false << true;
        QTest::newRow("escape, nothing before") << true << false;
    }
    void cancel()
    {
        QFETCH(bool, escape);
        QFETCH(bool, earlierOutput);

        const QString output = Path(u"pic.png.txt"_s);
        if (earlierOutput) {
            QVERIFY(ConvertOnce());
            QVERIFY(WriteAll(output, "earlier output"));
        }
        QVERIFY(StartHeld(Path(u"pic.png"_s)));
        QVERIFY(!Dlg().OpenButton()->isVisible());
        if (escape) {
            QTest::keyClick(&Dlg(), Qt::Key_Escape);
            QVERIFY(Dlg().isVisible()); // Escape cancels the conversion, not the window
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(CancelButton()->isVisible(), Timeout);
            QTest::mouseClick(CancelButton(), Qt::LeftButton);
            QVERIFY(!CancelButton()->isEnabled()); // asked once; the worker says when it stopped
        }
        QVERIFY(Dlg().Conversion()->IsCancelling());
        m_gate->Open();
        QTRY_VERIFY_WITH_TIMEOUT(Idle(), Timeout);

        QCOMPARE(Dlg().StatusText(), u"转换已取消!"_s);
        QCOMPARE(QFileInfo::exists(output), earlierOutput);
        if (earlierOutput)
            QCOMPARE(ReadAll(output), QByteArray("earlier output"));
        QCOMPARE(Entries(m_dir.path()).filter(u".txt"_s).size(), qsizetype(earlierOutput ? 1 : 0));
        QVERIFY(!Bar()->isVisible());
        // The earlier output is still what Open shows.
        QCOMPARE(Dlg().OpenButton()->isVisible(), earlierOutput);
        QCOMPARE(Dlg().GetLastOutputFile(), earlierOutput ? output : QString());
        QVERIFY(ConvertButton()->isEnabled());
        // Escape closes the window again once nothing runs.
        QTest::keyClick(&Dlg(), Qt::Key_Escape);
        QVERIFY(!Dlg().isVisible());
    }

    // Cancelled once the output is in place, before the window heard of the end: the end says what
    // happened, and the output stays. The window's thread handles no event meanwhile, so the
    // task's result waits for it.
    void lateCancelReportsTheConversion()
    {
        const QString output = Path(u"pic.png.txt"_s);
        QVERIFY(StartHeld(Path(u"pic.png"_s)));
        m_gate->Open();
        while (!QFileInfo::exists(output))
            std::this_thread::yield();
        Dlg().CancelConversion();
        QVERIFY(Dlg().Conversion()->IsCancelling());
        QTRY_VERIFY_WITH_TIMEOUT(Idle(), Timeout);
        QCOMPARE(Dlg().StatusText(), u"pic.png 转换完成!"_s);
        QCOMPARE(QFileInfo(output).size(), qint64(30 + 2) * 20);
        QCOMPARE(Dlg().GetLastOutputFile(), output);
    }

    void closingCancels_data()
    {
        QTest::addColumn<bool>("stuck");
        QTest::newRow("worker goes on just as the window closes") << false;
        QTest::newRow("worker stuck") << true;
    }
    void closingCancels()
    {
        QFETCH(bool, stuck);
        const QString output = Path(u"pic.png.txt"_s);
        QVERIFY(ConvertOnce());
        QVERIFY(WriteAll(output, "earlier output"));
        QVERIFY(StartHeld(Path(u"pic.png"_s)));
        std::thread opener;
        if (!stuck) {
            opener = std::thread([this] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                m_gate->Open();
            });
        }
        QVERIFY(Dlg().close());
        if (opener.joinable())
            opener.join();
        QVERIFY(!Dlg().isVisible());
        QVERIFY(Idle());
        QCOMPARE(Dlg().WorkersLeftRunning(), stuck);
        m_gate->Open();
        QVERIFY(Dlg().Conversion()->Shutdown(std::chrono::milliseconds(Timeout)));
        QCOMPARE(ReadAll(output), QByteArray("earlier output"));
        QCOMPARE(Entries(m_dir.path()).filter(u".txt"_s), QStringList{u"pic.png.txt"_s});
    }
};

QTEST_MAIN(TestConvertInBackground)
#include "tst_ConvertInBackground.moc"
