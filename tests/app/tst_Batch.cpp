// The batch button of the main dialog, with a real worker thread: captions, status texts, both
// kinds of stop, closing during a batch, and what stays usable meanwhile.
#include "DialogFixture.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QImage>
#include <QImageWriter>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

constexpr int Timeout = 30000;

QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

bool SavePicture(const QString &path, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(qRgb(90, 120, 150));
    QImageWriter writer(path, "png");
    writer.setCompression(1);
    return writer.write(image);
}

// A dialog whose batch thread cannot start: a stack of one byte is refused.
class UnstartableBatchDlg : public CConverterDlg
{
protected:
    QThread *MakeBatchThread(BatchWorker *worker) override
    {
        QThread *thread = CConverterDlg::MakeBatchThread(worker);
        thread->setStackSize(1);
        return thread;
    }
};

} // namespace

class TestBatch : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CConverterDlg> m_dlg;
    RecordingLauncher *m_launcher = nullptr;
    QTemporaryDir m_big; // pictures that take a while, so a batch is still running when clicked

    QPushButton *BatchButton() const { return qobject_cast<QPushButton *>(m_dlg->GetDlgItem(1005)); }
    QString Caption() const { return BatchButton()->text(); }
    void ClickBatch() { BatchButton()->click(); }
    void SetFolders(const QString &source, const QString &output)
    {
        m_dlg->SetSourceFolder(source);
        m_dlg->SetOutputFolder(output);
        m_dlg->UpdateData(false);
    }
    bool Idle() const { return m_dlg->BatchRunning.load() == 0 && m_dlg->BatchThread.load() == nullptr; }

private slots:
    void initTestCase()
    {
        QVERIFY(m_big.isValid());
        // Text output keeps the disk use small; decoding these takes long enough to click into.
        for (int i = 0; i < 4; ++i)
            QVERIFY(SavePicture(m_big.filePath(QStringLiteral("big%1.png").arg(i)), 6000, 4000));
    }

    void init()
    {
        QVERIFY(OpenRecordingDialog(m_dlg, m_launcher));
        qobject_cast<QRadioButton *>(m_dlg->GetDlgItem(1013))->click();
    }

    void cleanup()
    {
        m_dlg.reset();
        m_launcher = nullptr;
    }

    void checksComeFirst_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("fill");
        QTest::addColumn<int>("modeId");
        QTest::addColumn<QString>("status");
        QTest::newRow("no source folder")
            << QString() << QStringLiteral("0") << 1006 << QStringLiteral("请先选择图片所在路径!");
        QTest::newRow("empty fill in html mode")
            << QStringLiteral("/") << QString() << 1006 << QStringLiteral("填充字符不能为空!");
    }

    void checksComeFirst()
    {
        QFETCH(QString, source);
        QFETCH(QString, fill);
        QFETCH(int, modeId);
        QFETCH(QString, status);
        qobject_cast<QRadioButton *>(m_dlg->GetDlgItem(modeId))->click();
        SetFolders(source, source);
        qobject_cast<QLineEdit *>(m_dlg->GetDlgItem(1008))->setText(fill);
        QCOMPARE(Caption(), QStringLiteral("转换(&D)"));
        ClickBatch();
        QCOMPARE(m_dlg->StatusText(), status);
        QVERIFY(Idle());
        QCOMPARE(Caption(), QStringLiteral("转换(&D)"));
    }

    void workerThatCannotStartLeavesIdle()
    {
        QTemporaryDir src;
        UnstartableBatchDlg dlg;
        dlg.SetSourceFolder(src.path());
        dlg.SetOutputFolder(src.path());
        dlg.UpdateData(false);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^QThread::start")));
        qobject_cast<QPushButton *>(dlg.GetDlgItem(1005))->click();
        QVERIFY(dlg.BatchRunning.load() == 0 && dlg.BatchThread.load() == nullptr);
        QCOMPARE(qobject_cast<QPushButton *>(dlg.GetDlgItem(1005))->text(), QStringLiteral("转换(&D)"));
        // Nothing runs that could report later.
        QCoreApplication::processEvents();
        QCOMPARE(qobject_cast<QPushButton *>(dlg.GetDlgItem(1005))->text(), QStringLiteral("转换(&D)"));
    }

    void emptyFolderCompletes()
    {
        QTemporaryDir empty;
        SetFolders(empty.path(), empty.path());
        ClickBatch();
        QTRY_COMPARE_WITH_TIMEOUT(m_dlg->StatusText(), QStringLiteral("批量转换完毕!"), Timeout);
        QCOMPARE(Caption(), QStringLiteral("转换"));
        QVERIFY(Idle());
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

    void missingOutputFolderStillCompletes()
    {
        QTemporaryDir src;
        QVERIFY(SavePicture(src.filePath(QStringLiteral("a.png")), 4, 3));
        const QString missing = src.filePath(QStringLiteral("missing"));
        SetFolders(src.path(), missing);
        ClickBatch();
        QTRY_COMPARE_WITH_TIMEOUT(m_dlg->StatusText(), QStringLiteral("批量转换完毕!"), Timeout);
        QVERIFY(!QFileInfo::exists(missing));
        QCOMPARE(Entries(src.path()), QStringList{QStringLiteral("a.png")});
    }

    void stopFinishesThePictureInProgress()
    {
        QTemporaryDir dst;
        SetFolders(m_big.path(), dst.path());
        ClickBatch();
        QTRY_COMPARE_WITH_TIMEOUT(Caption(), QStringLiteral("中止"), Timeout);
        ClickBatch();
        QCOMPARE(Caption(), QStringLiteral("中止中..."));
        QCOMPARE(m_dlg->BatchRunning.load(), 0);
        QVERIFY(m_dlg->BatchThread.load() != nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(Caption(), QStringLiteral("转换"), Timeout);
        QVERIFY(Idle());
        QVERIFY(m_dlg->StatusText().startsWith(QStringLiteral("正在转换: ") + m_big.path()));
        QVERIFY(!m_dlg->OpenButton()->isVisible());
        QCOMPARE(m_dlg->GetLastOutputFolder(), QString());
        // Only whole outputs, and not every picture.
        const QStringList outputs = Entries(dst.path());
        QVERIFY(outputs.size() < 4);
        for (const QString &name : outputs) {
            QVERIFY2(name.endsWith(QStringLiteral(".png.txt")), qPrintable(name));
            QCOMPARE(QFileInfo(dst.filePath(name)).size(), qint64(6000 + 2) * 4000);
        }
    }

    void secondClickAbandonsAtOnce()
    {
        QTemporaryDir dst;
        SetFolders(m_big.path(), dst.path());
        ClickBatch();
        QTRY_COMPARE_WITH_TIMEOUT(Caption(), QStringLiteral("中止"), Timeout);
        ClickBatch();
        ClickBatch();
        // Idle at once, without waiting for the picture in progress.
        QCOMPARE(Caption(), QStringLiteral("转换"));
        QVERIFY(Idle());
        QCOMPARE(m_dlg->GetLastOutputFolder(), QString());
        QVERIFY(!m_dlg->OpenButton()->isVisible());

        // A new batch right away is not disturbed by the abandoned worker.
        QTemporaryDir src2, dst2;
        QVERIFY(SavePicture(src2.filePath(QStringLiteral("n.png")), 3, 3));
        SetFolders(src2.path(), dst2.path());
        ClickBatch();
        QTRY_COMPARE_WITH_TIMEOUT(m_dlg->StatusText(), QStringLiteral("批量转换完毕!"), Timeout);
        QCOMPARE(Entries(dst2.path()), QStringList{QStringLiteral("n.png.txt")});
        // The abandoned picture leaves no temporary file behind.
        QTRY_VERIFY_WITH_TIMEOUT(!Entries(dst.path()).join(u' ').contains(QStringLiteral(".part")), Timeout);
        QCoreApplication::processEvents();
        QCOMPARE(m_dlg->StatusText(), QStringLiteral("批量转换完毕!"));
        QCOMPARE(Caption(), QStringLiteral("转换"));
    }

    void emptyFillDoesNotStop()
    {
        qobject_cast<QRadioButton *>(m_dlg->GetDlgItem(1006))->click();
        QTemporaryDir dst;
        SetFolders(m_big.path(), dst.path());
        ClickBatch();
        QTRY_COMPARE_WITH_TIMEOUT(Caption(), QStringLiteral("中止"), Timeout);
        qobject_cast<QLineEdit *>(m_dlg->GetDlgItem(1008))->clear();
        ClickBatch();
        QCOMPARE(m_dlg->StatusText(), QStringLiteral("填充字符不能为空!"));
        QCOMPARE(Caption(), QStringLiteral("中止"));
        QCOMPARE(m_dlg->BatchRunning.load(), 1);
    }

    void closingDuringABatchWaitsForTheWorker()
    {
        QTemporaryDir dst;
        SetFolders(m_big.path(), dst.path());
        ClickBatch();
        QTRY_COMPARE_WITH_TIMEOUT(Caption(), QStringLiteral("中止"), Timeout);
        m_dlg->close();
        QVERIFY(!m_dlg->isVisible());
        QVERIFY(Idle());
        for (const QString &name : Entries(dst.path()))
            QVERIFY2(!name.contains(QStringLiteral(".part")), qPrintable(name));
    }

    void dropIsRefusedAndConvertWorksDuringABatch()
    {
        QTemporaryDir single;
        const QString picture = single.filePath(QStringLiteral("one.png"));
        QVERIFY(SavePicture(picture, 2, 2));
        QTemporaryDir dst;
        SetFolders(m_big.path(), dst.path());
        ClickBatch();
        QTRY_COMPARE_WITH_TIMEOUT(Caption(), QStringLiteral("中止"), Timeout);

        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(picture)});
        QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_dlg.get(), &drop);
        QCOMPARE(m_dlg->PicturePath(), QString());

        QCOMPARE(m_dlg->SelectPicture(picture), 1);
        qobject_cast<QPushButton *>(m_dlg->GetDlgItem(1002))->click();
        QCOMPARE(m_dlg->StatusText(), QStringLiteral("one.png 转换完成!"));
        QVERIFY(QFileInfo::exists(picture + QStringLiteral(".txt")));
        QCOMPARE(Caption(), QStringLiteral("中止"));
    }
};

QTEST_MAIN(TestBatch)
#include "tst_Batch.moc"
