// The batch button of the main dialog, with a real worker thread: captions, status texts, both
// kinds of stop, closing during a batch, and what stays usable meanwhile.
#include "BatchCommand.h"
#include "COutputStatusBar.h"
#include "DialogFixture.h"
#include "EntryGate.h"
#include "PictureSelection.h"
#include "QtGuiReaders.h"
#include "TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <sys/stat.h>
#include <thread>

using TestFiles::Entries;
using TestFiles::OutputShape;
using TestFiles::ReadAll;
using TestFiles::SavePicture;
using TestFiles::WriteAll;

namespace {

constexpr int Timeout = 30000;

// Files a folder of pictures often holds beside them: a text file, a text named like a JPEG, an
// empty PNG and a PNG cut before its first row (all four no pictures: skipped), and a PNG cut
// after its header (damaged: failed).
bool SaveFilesThatAreNoPictures(const QString &folder)
{
    const QString whole = folder + QStringLiteral("/whole.tmp");
    if (!SavePicture(whole, 40, 30))
        return false;
    QFile picture(whole);
    if (!picture.open(QIODevice::ReadOnly))
        return false;
    const QByteArray png = picture.readAll();
    picture.remove();
    return WriteAll(folder + QStringLiteral("/notes.txt"), "not a picture\n") &&
           WriteAll(folder + QStringLiteral("/fake.jpg"), "not a JPEG either\n") &&
           WriteAll(folder + QStringLiteral("/empty.png"), QByteArray()) &&
           WriteAll(folder + QStringLiteral("/cut-early.png"), png.left(4)) &&
           WriteAll(folder + QStringLiteral("/cut.png"), png.left(png.size() / 2));
}

} // namespace

class TestBatch : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CConverterDlg> m_dlg;
    RecordingLauncher *m_launcher = nullptr;
    QTemporaryDir m_pictures;          // four pictures to convert
    std::unique_ptr<EntryGate> m_gate; // holds the worker before each entry until released

    QPushButton *BatchButton() const
    {
        return qobject_cast<QPushButton *>(m_dlg->GetDlgItem(CConverterDlg::IdBatch));
    }
    QString Caption() const { return BatchButton()->text(); }
    void ClickBatch() { BatchButton()->click(); }
    void SetFolders(const QString &source, const QString &output)
    {
        m_dlg->SetSourceFolder(source);
        m_dlg->SetOutputFolder(output);
        m_dlg->UpdateData(false);
    }
    bool Idle() const { return m_dlg->Batch()->IsIdle() && m_dlg->Batch()->BatchRunning.load() == 0; }
    // Starts a batch over the four pictures into output that waits at the gate before its first
    // picture, with the window showing it as running.
    bool StartHeldBatch(const QString &output)
    {
        m_gate = std::make_unique<EntryGate>(output);
        m_dlg->Batch()->SetOutputFolderReader(m_gate->Reader());
        SetFolders(m_pictures.path(), output);
        ClickBatch();
        return m_gate->WaitReached(Timeout) &&
               QTest::qWaitFor([this] { return Caption() == u"中止"; }, Timeout);
    }
    QLineEdit *WidthField() const
    {
        return qobject_cast<QLineEdit *>(m_dlg->GetDlgItem(CConverterDlg::IdOutputWidth));
    }
private slots:
    void initTestCase()
    {
        QtGuiReaders::Register();
        QVERIFY(m_pictures.isValid());
        for (int i = 0; i < 4; ++i)
            QVERIFY(SavePicture(m_pictures.filePath(QStringLiteral("big%1.png").arg(i)), 60, 40));
    }

    void init()
    {
        QVERIFY(OpenRecordingDialog(m_dlg, m_launcher));
        qobject_cast<QRadioButton *>(m_dlg->GetDlgItem(CConverterDlg::IdModeTxt))->click();
    }

    void cleanup()
    {
        if (m_gate)
            m_gate->Open();
        m_dlg.reset();
        m_gate.reset();
        m_launcher = nullptr;
    }

    void checksComeFirst_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("fill");
        QTest::addColumn<int>("modeId");
        QTest::addColumn<QString>("status");
        QTest::newRow("no source folder")
            << QString() << QStringLiteral("0") << int(CConverterDlg::IdModeHtml)
            << QStringLiteral("请先选择图片所在路径!");
        QTest::newRow("empty fill in html mode")
            << QStringLiteral("/") << QString() << int(CConverterDlg::IdModeHtml)
            << QStringLiteral("填充字符不能为空!");
    }

    void checksComeFirst()
    {
        QFETCH(QString, source);
        QFETCH(QString, fill);
        QFETCH(int, modeId);
        QFETCH(QString, status);
        qobject_cast<QRadioButton *>(m_dlg->GetDlgItem(modeId))->click();
        SetFolders(source, source);
        qobject_cast<QLineEdit *>(m_dlg->GetDlgItem(CConverterDlg::IdFill))->setText(fill);
        QCOMPARE(Caption(), QStringLiteral("转换(&D)"));
        ClickBatch();
        QCOMPARE(m_dlg->StatusText(), status);
        QVERIFY(Idle());
        QCOMPARE(Caption(), QStringLiteral("转换(&D)"));
    }

    void emptyFolderCompletes()
    {
        QTemporaryDir empty;
        SetFolders(empty.path(), empty.path());
        ClickBatch();
        QTRY_COMPARE_WITH_TIMEOUT(m_dlg->StatusText(), QStringLiteral("批量转换完毕!"), Timeout);
        QCOMPARE(Caption(), QStringLiteral("转换"));
        QVERIFY(Idle());
        QVERIFY(!m_dlg->StatusBar()->ProgressBar()->isVisible());
        QVERIFY(m_dlg->OpenButton()->isVisible());
        QCOMPARE(m_dlg->GetLastOutputFolder(), empty.path());
        QCOMPARE(m_dlg->GetLastOutputFile(), QString());
        m_dlg->OpenButton()->click();
        QCOMPARE(m_launcher->calls, QStringList{QStringLiteral("folder:") + empty.path()});
    }

    void convertsIntoTheOutputFolder()
    {
        QTemporaryDir src, dst;
        QVERIFY(SavePicture(src.filePath(QStringLiteral("a.png")), 4, 3));
        QVERIFY(SavePicture(src.filePath(QStringLiteral("b.png")), 2, 2));
        QVERIFY(QDir(src.path()).mkdir(QStringLiteral("sub.png")));
        SetFolders(src.path(), dst.path());
        ClickBatch();
        QTRY_COMPARE_WITH_TIMEOUT(m_dlg->StatusText(), QStringLiteral("批量转换完毕!"), Timeout);
        QCOMPARE(Entries(dst.path()),
                 (QStringList{QStringLiteral("a.png.txt"), QStringLiteral("b.png.txt")}));
        QCOMPARE(m_dlg->GetLastOutputFolder(), dst.path());
    }

    // The end says what happened: the counts unless every file converted. Folders count as
    // nothing.
    void endTellsWhatHappened_data()
    {
        QTest::addColumn<int>("pictures");
        QTest::addColumn<bool>("others"); // the files that are no pictures, and a cut one
        QTest::addColumn<QString>("status");
        QTest::newRow("all converted") << 2 << false << QStringLiteral("批量转换完毕!");
        QTest::newRow("some failed") << 2 << true
                                     << QStringLiteral("批量转换完毕! 已转换 2 个, 失败 1 个, 跳过 4 个");
        QTest::newRow("none converted")
            << 0 << true << QStringLiteral("批量转换完毕! 已转换 0 个, 失败 1 个, 跳过 4 个");
    }
    void endTellsWhatHappened()
    {
        QFETCH(int, pictures);
        QFETCH(bool, others);
        QFETCH(QString, status);
        QTemporaryDir src, dst;
        for (int i = 0; i < pictures; ++i)
            QVERIFY(SavePicture(src.filePath(QStringLiteral("p%1.png").arg(i)), 3, 2));
        if (others)
            QVERIFY(SaveFilesThatAreNoPictures(src.path()));
        QVERIFY(QDir(src.path()).mkdir(QStringLiteral("folder.png")));
        SetFolders(src.path(), dst.path());
        ClickBatch();
        QTRY_COMPARE_WITH_TIMEOUT(Caption(), QStringLiteral("转换"), Timeout);
        QCOMPARE(m_dlg->StatusText(), status);
        QCOMPARE(Entries(dst.path()).size(), qsizetype(pictures));
        // The Open button as after any completed batch.
        QVERIFY(m_dlg->OpenButton()->isVisible());
        QCOMPARE(m_dlg->GetLastOutputFolder(), dst.path());
    }

    // Every picture of the batch gets the output width (text mode: characters twice as tall as
    // wide); 0 starts nothing.
    void outputWidthSizesEveryPicture_data()
    {
        QTest::addColumn<QString>("width");
        QTest::addColumn<QSize>("wide");   // output of a 200 x 120 picture; invalid: refused
        QTest::addColumn<QSize>("narrow"); // of a 60 x 40 one
        QTest::newRow("empty: one per pixel") << QString() << QSize(200, 120) << QSize(60, 40);
        QTest::newRow("1") << QStringLiteral("1") << QSize(1, 1) << QSize(1, 1);
        QTest::newRow("100") << QStringLiteral("100") << QSize(100, 30) << QSize(60, 20);
        QTest::newRow("wider than both") << QStringLiteral("1000") << QSize(200, 60) << QSize(60, 20);
        QTest::newRow("0") << QStringLiteral("0") << QSize() << QSize();
    }
    void outputWidthSizesEveryPicture()
    {
        QFETCH(QString, width);
        QFETCH(QSize, wide);
        QFETCH(QSize, narrow);
        QTemporaryDir src, dst;
        QVERIFY(SavePicture(src.filePath(QStringLiteral("wide.png")), 200, 120));
        QVERIFY(SavePicture(src.filePath(QStringLiteral("narrow.png")), 60, 40));
        SetFolders(src.path(), dst.path());
        WidthField()->setText(width);
        ClickBatch();
        if (!wide.isValid()) {
            QCOMPARE(m_dlg->StatusText(), QStringLiteral("输出宽度必须大于0!"));
            QVERIFY(Idle());
            QCOMPARE(Caption(), QStringLiteral("转换(&D)"));
            QCOMPARE(Entries(dst.path()), QStringList());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_dlg->StatusText(), QStringLiteral("批量转换完毕!"), Timeout);
        QCOMPARE(OutputShape(ReadAll(dst.filePath(QStringLiteral("wide.png.txt")))), wide);
        QCOMPARE(OutputShape(ReadAll(dst.filePath(QStringLiteral("narrow.png.txt")))), narrow);
    }

    // The width is read once, when the batch starts, like the other settings: a width typed
    // meanwhile, even 0, changes nothing and does not keep the batch from stopping.
    void outputWidthIsReadWhenTheBatchStarts()
    {
        QTemporaryDir dst;
        WidthField()->setText(QStringLiteral("30"));
        QVERIFY(m_dlg->UpdateData(true)); // kept when the folders are shown
        QVERIFY(StartHeldBatch(dst.path()));
        WidthField()->setText(QStringLiteral("0"));
        m_gate->Release();
        QVERIFY(m_gate->WaitReached(Timeout));
        ClickBatch();
        QCOMPARE(Caption(), QStringLiteral("中止中..."));
        m_gate->Open();
        QTRY_COMPARE_WITH_TIMEOUT(Caption(), QStringLiteral("转换"), Timeout);
        const QStringList outputs = Entries(dst.path());
        QCOMPARE(outputs.size(), qsizetype(2));
        for (const QString &output : outputs)
            QCOMPARE(OutputShape(ReadAll(dst.filePath(output))), QSize(30, 10));
    }

    void missingOutputFolderStillCompletes()
    {
        QTemporaryDir src;
        QVERIFY(SavePicture(src.filePath(QStringLiteral("a.png")), 4, 3));
        const QString missing = src.filePath(QStringLiteral("missing"));
        SetFolders(src.path(), missing);
        ClickBatch();
        QTRY_COMPARE_WITH_TIMEOUT(m_dlg->StatusText(),
                                  QStringLiteral("批量转换完毕! 已转换 0 个, 失败 1 个, 跳过 0 个"), Timeout);
        QVERIFY(!QFileInfo::exists(missing));
        QCOMPARE(Entries(src.path()), QStringList{QStringLiteral("a.png")});
    }

    void stopFinishesThePictureInProgress()
    {
        QTemporaryDir dst;
        QVERIFY(StartHeldBatch(dst.path()));
        ClickBatch();
        QCOMPARE(Caption(), QStringLiteral("中止中..."));
        QVERIFY(m_dlg->Batch()->IsStopping());
        m_gate->Release();
        QTRY_COMPARE_WITH_TIMEOUT(Caption(), QStringLiteral("转换"), Timeout);
        QVERIFY(Idle());
        QVERIFY(m_dlg->StatusText().startsWith(QStringLiteral("正在转换: ") + m_pictures.path()));
        QVERIFY(!m_dlg->OpenButton()->isVisible());
        QCOMPARE(m_dlg->GetLastOutputFolder(), QString());
        // The picture the worker was at is converted whole, and no other.
        const QStringList outputs = Entries(dst.path());
        QCOMPARE(outputs.size(), qsizetype(1));
        QVERIFY2(outputs.at(0).endsWith(QStringLiteral(".png.txt")), qPrintable(outputs.at(0)));
        QCOMPARE(QFileInfo(dst.filePath(outputs.at(0))).size(), qint64(60 + 2) * 40);
    }

    void secondClickAbandonsAtOnce()
    {
        QTemporaryDir dst;
        QVERIFY(StartHeldBatch(dst.path()));
        ClickBatch();
        ClickBatch();
        // Idle at once, without waiting for the picture in progress.
        QCOMPARE(Caption(), QStringLiteral("转换"));
        QVERIFY(Idle());
        QCOMPARE(m_dlg->GetLastOutputFolder(), QString());
        QVERIFY(!m_dlg->OpenButton()->isVisible());

        // A new batch right away is not disturbed by the abandoned worker, which is let go
        // while the new one runs.
        QTemporaryDir src2, dst2;
        QVERIFY(SavePicture(src2.filePath(QStringLiteral("n.png")), 3, 3));
        m_dlg->Batch()->SetOutputFolderReader([this] { return m_dlg->GetOutputFolder(); });
        SetFolders(src2.path(), dst2.path());
        ClickBatch();
        m_gate->Open();
        QTRY_COMPARE_WITH_TIMEOUT(m_dlg->StatusText(), QStringLiteral("批量转换完毕!"), Timeout);
        QCOMPARE(Entries(dst2.path()), QStringList{QStringLiteral("n.png.txt")});
        // The abandoned picture writes nothing and leaves no temporary file behind.
        QVERIFY(m_dlg->Batch()->Shutdown(std::chrono::milliseconds(Timeout)));
        QCOMPARE(Entries(dst.path()), QStringList());
        QCoreApplication::processEvents();
        QCOMPARE(m_dlg->StatusText(), QStringLiteral("批量转换完毕!"));
        QCOMPARE(Caption(), QStringLiteral("转换"));
    }

    // The progress bar counts the pictures done of those the folder holds, and goes when the batch
    // ends; the status text names the picture at hand as before.
    void progressCountsPictures()
    {
        QTemporaryDir dst;
        QProgressBar *bar = m_dlg->StatusBar()->ProgressBar();
        QVERIFY(StartHeldBatch(dst.path()));
        QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible(), Timeout);
        QCOMPARE(bar->maximum(), 4);
        QCOMPARE(bar->value(), 0);
        QVERIFY(!m_dlg->StatusBar()->CancelButton()->isVisible());
        for (int done = 1; done < 4; ++done) {
            m_gate->Release();
            QVERIFY(m_gate->WaitReached(Timeout));
            QTRY_COMPARE_WITH_TIMEOUT(bar->value(), done - 1, Timeout);
            QTRY_VERIFY_WITH_TIMEOUT(m_dlg->StatusText().startsWith(QStringLiteral("正在转换: ")), Timeout);
        }
        // Stopped: the picture at hand is finished, then the bar goes.
        ClickBatch();
        m_gate->Open();
        QTRY_COMPARE_WITH_TIMEOUT(Caption(), QStringLiteral("转换"), Timeout);
        QVERIFY(!bar->isVisible());
        QCOMPARE(Entries(dst.path()).size(), qsizetype(4));
    }

    void emptyFillDoesNotStop()
    {
        qobject_cast<QRadioButton *>(m_dlg->GetDlgItem(CConverterDlg::IdModeHtml))->click();
        QTemporaryDir dst;
        QVERIFY(StartHeldBatch(dst.path()));
        qobject_cast<QLineEdit *>(m_dlg->GetDlgItem(CConverterDlg::IdFill))->clear();
        ClickBatch();
        QCOMPARE(m_dlg->StatusText(), QStringLiteral("填充字符不能为空!"));
        QCOMPARE(Caption(), QStringLiteral("中止"));
        QCOMPARE(m_dlg->Batch()->BatchRunning.load(), 1);
    }

    void closingDuringABatchWaitsForTheWorker()
    {
        QTemporaryDir dst;
        QVERIFY(StartHeldBatch(dst.path()));
        // The worker goes on into its picture just as the window closes (and waits for it).
        std::thread opener([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            m_gate->Open();
        });
        m_dlg->close();
        opener.join();
        QVERIFY(!m_dlg->isVisible());
        QVERIFY(Idle());
        QVERIFY(!m_dlg->WorkersLeftRunning());
        QCOMPARE(Entries(dst.path()), QStringList());
    }

    // A worker stuck where it cannot be stopped (held at the gate, as a read that never returns
    // would hold it) does not keep the window from closing.
    void closingWithAStuckWorkerEndsPromptly()
    {
        QTemporaryDir dst;
        QVERIFY(StartHeldBatch(dst.path()));
        m_dlg->close();
        QVERIFY(!m_dlg->isVisible());
        QVERIFY(m_dlg->WorkersLeftRunning());
        m_gate->Open();
        QVERIFY(m_dlg->Batch()->Shutdown(std::chrono::milliseconds(Timeout)));
        QCOMPARE(Entries(dst.path()), QStringList());
    }

    // Pictures that declare 65500 x 65500 pixels in a few hundred bytes give no output and do not
    // hold up the batch; they are told as failed.
    void pictureBombsAreSkipped()
    {
        qobject_cast<QRadioButton *>(m_dlg->GetDlgItem(CConverterDlg::IdModeHtml))->click();
        QTemporaryDir src, dst;
        for (const QString &name : {QStringLiteral("claims-65500.jpg"), QStringLiteral("claims-65500.png")})
            QVERIFY(QFile::copy(QStringLiteral(TAVOLINE_TEST_DATA "/") + name, src.filePath(name)));
        QVERIFY(SavePicture(src.filePath(QStringLiteral("a.png")), 2, 2));
        SetFolders(src.path(), dst.path());
        ClickBatch();
        QTRY_COMPARE_WITH_TIMEOUT(m_dlg->StatusText(),
                                  QStringLiteral("批量转换完毕! 已转换 1 个, 失败 2 个, 跳过 0 个"), Timeout);
        QCOMPARE(Entries(dst.path()), QStringList{QStringLiteral("a.png.html")});
    }

    // A named pipe in the source folder is passed over, not opened, and told as skipped: the batch
    // completes.
    void namedPipeDoesNotHangTheBatch()
    {
        QTemporaryDir src, dst;
        QVERIFY(SavePicture(src.filePath(QStringLiteral("a.png")), 2, 2));
        QVERIFY(mkfifo(QFile::encodeName(src.filePath(QStringLiteral("b.png"))).constData(), 0600) == 0);
        SetFolders(src.path(), dst.path());
        ClickBatch();
        QTRY_COMPARE_WITH_TIMEOUT(m_dlg->StatusText(),
                                  QStringLiteral("批量转换完毕! 已转换 1 个, 失败 0 个, 跳过 1 个"), Timeout);
        QCOMPARE(Entries(dst.path()), QStringList{QStringLiteral("a.png.txt")});
    }

    void dropIsRefusedAndConvertWorksDuringABatch()
    {
        QTemporaryDir single;
        const QString picture = single.filePath(QStringLiteral("one.png"));
        QVERIFY(SavePicture(picture, 2, 2));
        QTemporaryDir dst;
        QVERIFY(StartHeldBatch(dst.path()));

        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(picture)});
        QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_dlg.get(), &drop);
        QCOMPARE(m_dlg->PicturePath(), QString());

        QCOMPARE(SelectPictureAndWait(*m_dlg, picture), 1);
        qobject_cast<QPushButton *>(m_dlg->GetDlgItem(CConverterDlg::IdConvert))->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_dlg->StatusText(), QStringLiteral("one.png 转换完成!"), Timeout);
        QVERIFY(QFileInfo::exists(picture + QStringLiteral(".txt")));
        QCOMPARE(Caption(), QStringLiteral("中止"));
    }
};

QTEST_MAIN(TestBatch)
#include "tst_Batch.moc"
