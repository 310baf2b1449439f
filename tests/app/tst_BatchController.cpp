// The batch's background work on its own: states, stop and abandon at known points, a thread
// that cannot start, reports of abandoned batches, and shutting down with a stuck worker.
#include "BatchController.h"
#include "EntryGate.h"
#include "TestFiles.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using TestFiles::Entries;
using namespace Qt::StringLiterals;

namespace {

constexpr int Timeout = 30000;

// A controller over src whose worker waits at the gate before every entry.
struct GatedBatch
{
    QTemporaryDir src, dst;
    EntryGate gate{dst.path()};
    BatchController controller{[this] { return src.path(); }, [this] { return dst.path(); }};
    QSignalSpy started{&controller, &BatchController::Started};
    QSignalSpy converting{&controller, &BatchController::Converting};
    QSignalSpy finished{&controller, &BatchController::finished};

    explicit GatedBatch(int pictures)
    {
        for (int i = 0; i < pictures; ++i)
            TestFiles::SavePicture(src.filePath(QStringLiteral("p%1.png").arg(i)));
        controller.SetOutputFolderReader(gate.Reader());
    }
    ~GatedBatch()
    {
        gate.Open();
        controller.Shutdown(std::chrono::milliseconds(Timeout));
    }
};

} // namespace

class TestBatchController : public QObject
{
    Q_OBJECT

private slots:
    void runsToCompletion()
    {
        GatedBatch batch(2);
        batch.gate.Open();
        QVERIFY(batch.controller.IsIdle());
        QVERIFY(batch.controller.Start(ConversionSettings(Txt, QStringLiteral("0"), 10)));
        QVERIFY(!batch.controller.IsIdle());
        QCOMPARE(batch.controller.BatchRunning.load(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(batch.finished.size(), qsizetype(1), Timeout);
        QCOMPARE(batch.started.size(), qsizetype(1));
        QCOMPARE(batch.converting.size(), qsizetype(2));
        QCOMPARE(batch.finished.at(0).at(0).toBool(), true);
        QCOMPARE(batch.finished.at(0).at(1).toString(), batch.dst.path());
        QVERIFY(batch.controller.IsIdle());
        QCOMPARE(Entries(batch.dst.path()), (QStringList{u"p0.png.txt"_s, u"p1.png.txt"_s}));
    }

    void stopFinishesThePictureAtHand()
    {
        GatedBatch batch(3);
        QVERIFY(batch.controller.Start(ConversionSettings(Txt, QStringLiteral("0"), 10)));
        QVERIFY(batch.gate.WaitReached());
        QVERIFY(!batch.controller.Start(ConversionSettings())); // one batch at a time
        batch.controller.Stop();
        QVERIFY(batch.controller.IsStopping());
        batch.gate.Release();
        QTRY_COMPARE_WITH_TIMEOUT(batch.finished.size(), qsizetype(1), Timeout);
        QCOMPARE(batch.finished.at(0).at(0).toBool(), false);
        QVERIFY(batch.controller.IsIdle());
        // The entry the worker was at is converted whole; no other is started.
        QCOMPARE(Entries(batch.dst.path()).size(), qsizetype(1));
        QCOMPARE(batch.converting.size(), qsizetype(1));
    }

    void abandonIsIdleAtOnceAndSilent()
    {
        GatedBatch batch(2);
        QVERIFY(batch.controller.Start(ConversionSettings(HtmlText, QStringLiteral("中"), 12)));
        QVERIFY(batch.gate.WaitReached());
        batch.controller.Stop();
        batch.controller.Abandon();
        QVERIFY(batch.controller.IsIdle());
        QCOMPARE(batch.controller.BatchRunning.load(), 0);
        batch.gate.Open();
        QVERIFY(batch.controller.Shutdown(std::chrono::milliseconds(Timeout)));
        QCoreApplication::processEvents();
        // Nothing written, nothing left behind, and no report after the abandonment.
        QCOMPARE(Entries(batch.dst.path()), QStringList());
        QCOMPARE(batch.finished.size(), qsizetype(0));
        QCOMPARE(batch.converting.size(), qsizetype(0));
    }

    void newBatchIsNotDisturbedByAnAbandonedOne()
    {
        GatedBatch batch(1);
        QVERIFY(batch.controller.Start(ConversionSettings(Txt, QStringLiteral("0"), 10)));
        QVERIFY(batch.gate.WaitReached());
        batch.controller.Abandon();
        // The abandoned worker still waits at the gate while the next batch runs to its end.
        QVERIFY(batch.controller.Start(ConversionSettings(Txt, QStringLiteral("0"), 10)));
        QVERIFY(batch.gate.WaitReached());
        batch.gate.Open();
        QTRY_COMPARE_WITH_TIMEOUT(batch.finished.size(), qsizetype(1), Timeout);
        QCOMPARE(batch.finished.at(0).at(0).toBool(), true);
        QVERIFY(batch.controller.Shutdown(std::chrono::milliseconds(Timeout)));
        QCoreApplication::processEvents();
        QCOMPARE(batch.finished.size(), qsizetype(1));
        QCOMPARE(Entries(batch.dst.path()), QStringList{u"p0.png.txt"_s});
    }

    void threadThatCannotStartLeavesIdle()
    {
        GatedBatch batch(1);
        batch.controller.SetThreadFactory([](std::function<void()> run) {
            QThread *thread = QThread::create(std::move(run));
            thread->setStackSize(1); // refused
            return thread;
        });
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^QThread::start")));
        QVERIFY(!batch.controller.Start(ConversionSettings()));
        QVERIFY(batch.controller.IsIdle());
        QCOMPARE(batch.controller.BatchRunning.load(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(batch.started.size(), qsizetype(0));
    }

    // A worker that cannot be stopped (here held at the gate, as a read that never returns would
    // hold it) does not hold up the shutdown beyond its time bound.
    void shutdownIsBoundedWithAStuckWorker()
    {
        GatedBatch batch(1);
        QVERIFY(batch.controller.Start(ConversionSettings(Txt, QStringLiteral("0"), 10)));
        QVERIFY(batch.gate.WaitReached());
        QVERIFY(!batch.controller.Shutdown(std::chrono::milliseconds(50)));
        QVERIFY(batch.controller.IsIdle());
        // Once it can go on, it ends by itself and writes nothing.
        batch.gate.Open();
        QVERIFY(batch.controller.Shutdown(std::chrono::milliseconds(Timeout)));
        QCOMPARE(Entries(batch.dst.path()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestBatchController)
#include "tst_BatchController.moc"
