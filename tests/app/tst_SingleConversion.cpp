// The single picture's background work on its own: outcomes, cancelling at a known point, an
// abandoned conversion that stays silent, a thread that cannot start, and a bounded shutdown.
#include "EntryGate.h"
#include "EventWait.h"
#include "SingleConversion.h"
#include "TestFiles.h"

#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using TestFiles::Entries;
using TestFiles::ReadAll;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(SingleConversion::Outcome)

namespace {

constexpr int Timeout = 30000;

// A conversion whose worker waits at the gate before it starts converting.
struct HeldConversion
{
    QTemporaryDir dir;
    EntryGate gate{QString()};
    SingleConversion conversion;
    QSignalSpy finished{&conversion, &SingleConversion::finished};

    HeldConversion()
    {
        conversion.SetThreadFactory([reader = gate.Reader()](std::function<void()> run) {
            return QThread::create([reader, run = std::move(run)] {
                reader();
                run();
            });
        });
    }
    ~HeldConversion()
    {
        gate.Open();
        conversion.Shutdown(std::chrono::milliseconds(Timeout));
    }
    QString Path(const QString &name) const { return dir.filePath(name); }
    SingleConversion::Outcome Outcome(qsizetype i = 0) const
    {
        return finished.at(i).at(0).value<SingleConversion::Outcome>();
    }
};

} // namespace

class TestSingleConversion : public QObject
{
    Q_OBJECT

private slots:
    void outcomes_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("output");
        QTest::addColumn<SingleConversion::Outcome>("outcome");
        QTest::addColumn<QByteArray>("written");

        QTest::newRow("converted") << u"pic.png"_s << u"pic.png.txt"_s << SingleConversion::Converted
                                   << QByteArray("##\r\n##\r\n");
        QTest::newRow("not a picture")
            << u"notes.txt"_s << u"notes.txt.txt"_s << SingleConversion::Failed << QByteArray();
        QTest::newRow("output folder missing")
            << u"pic.png"_s << u"gone/pic.png.txt"_s << SingleConversion::Failed << QByteArray();
    }
    void outcomes()
    {
        QFETCH(QString, picture);
        QFETCH(QString, output);
        QFETCH(SingleConversion::Outcome, outcome);
        QFETCH(QByteArray, written);

        HeldConversion held;
        held.gate.Open();
        QVERIFY(TestFiles::SavePicture(held.Path(u"pic.png"_s), 2, 2, qRgb(0, 0, 0)));
        QFile notes(held.Path(u"notes.txt"_s));
        QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("not a picture\n") > 0);
        notes.close();

        QVERIFY(held.conversion.Start(ConversionSettings(Txt, u"0"_s, 10), held.Path(picture),
                                      held.Path(output)));
        QVERIFY(!held.conversion.IsIdle());
        QVERIFY(!held.conversion.Start(ConversionSettings(), held.Path(picture), held.Path(output)));
        QTRY_COMPARE_WITH_TIMEOUT(held.finished.size(), qsizetype(1), Timeout);
        QCOMPARE(held.Outcome(), outcome);
        QVERIFY(held.conversion.IsIdle());
        QCOMPARE(QFileInfo::exists(held.Path(output)), !written.isEmpty());
        if (!written.isEmpty())
            QCOMPARE(ReadAll(held.Path(output)), written);
    }

    // Rows are counted as the worker goes; the total comes from the picture's header, which the
    // worker reads (nothing is known before it runs). The output is a pipe nobody reads yet, far
    // smaller than the output: the worker waits before it is done.
    void progressCountsRows()
    {
        HeldConversion held;
        QVERIFY(TestFiles::SavePicture(held.Path(u"tall.png"_s), 300, 500));
        const QByteArray pipe = QFile::encodeName(held.Path(u"tall.png.txt"_s));
        QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
        // Opened for reading first, without blocking, so that the worker's open finds a reader.
        const int reader = ::open(pipe.constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        const auto closeReader = qScopeGuard([reader] { ::close(reader); });
        QVERIFY(held.conversion.Start(ConversionSettings(Txt, u"0"_s, 10), held.Path(u"tall.png"_s),
                                      held.Path(u"tall.png.txt"_s)));
        QVERIFY(held.gate.WaitReached());
        QCOMPARE(held.conversion.Rows(), 0);
        QCOMPARE(held.conversion.RowsDone(), 0);
        held.gate.Open();
        QVERIFY(WaitUntil([&] { return held.conversion.RowsDone() > 0; }, Timeout));
        QCOMPARE(held.conversion.Rows(), 500);

        qint64 received = 0;
        char buffer[65536];
        QVERIFY(WaitUntil(
            [&] {
                for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
                    received += n;
                return !held.finished.isEmpty();
            },
            Timeout));
        QCOMPARE(held.Outcome(), SingleConversion::Converted);
        QCOMPARE(held.conversion.RowsDone(), 0); // idle: no conversion to count
    }

    void cancelWritesNothingAndKeepsTheEarlierOutput()
    {
        HeldConversion held;
        const QString output = held.Path(u"pic.png.txt"_s);
        QVERIFY(TestFiles::SavePicture(held.Path(u"pic.png"_s), 40, 30));
        QFile earlier(output);
        QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier output") > 0);
        earlier.close();

        QVERIFY(held.conversion.Start(ConversionSettings(Txt, u"0"_s, 10), held.Path(u"pic.png"_s), output));
        QVERIFY(held.gate.WaitReached());
        held.conversion.Cancel();
        QVERIFY(held.conversion.IsCancelling());
        QVERIFY(!held.conversion.IsIdle()); // until the worker says how it ended
        held.gate.Open();
        QTRY_COMPARE_WITH_TIMEOUT(held.finished.size(), qsizetype(1), Timeout);
        QCOMPARE(held.Outcome(), SingleConversion::Cancelled);
        QVERIFY(held.conversion.IsIdle());
        QVERIFY(!held.conversion.IsCancelling());
        QCOMPARE(ReadAll(output), QByteArray("earlier output"));
        QCOMPARE(Entries(held.dir.path()), (QStringList{u"pic.png"_s, u"pic.png.txt"_s}));
    }

    // Cancelled after the worker wrote the output but before its report came: the report says
    // what happened, and the output stays.
    void lateCancelReportsTheConversion()
    {
        HeldConversion held;
        held.gate.Open();
        QPointer<QThread> thread;
        held.conversion.SetThreadFactory([&thread](std::function<void()> run) {
            thread = QThread::create(std::move(run));
            return thread.data();
        });
        QVERIFY(TestFiles::SavePicture(held.Path(u"pic.png"_s), 2, 2, qRgb(0, 0, 0)));
        QVERIFY(held.conversion.Start(ConversionSettings(Txt, u"0"_s, 10), held.Path(u"pic.png"_s),
                                      held.Path(u"pic.png.txt"_s)));
        QVERIFY(thread && thread->wait(Timeout)); // the report waits in this thread's queue
        held.conversion.Cancel();
        QTRY_COMPARE_WITH_TIMEOUT(held.finished.size(), qsizetype(1), Timeout);
        QCOMPARE(held.Outcome(), SingleConversion::Converted);
        QCOMPARE(ReadAll(held.Path(u"pic.png.txt"_s)), QByteArray("##\r\n##\r\n"));
    }

    void abandonIsIdleAtOnceAndSilent()
    {
        HeldConversion held;
        QVERIFY(TestFiles::SavePicture(held.Path(u"pic.png"_s), 40, 30));
        QVERIFY(held.conversion.Start(ConversionSettings(Txt, u"0"_s, 10), held.Path(u"pic.png"_s),
                                      held.Path(u"pic.png.txt"_s)));
        QVERIFY(held.gate.WaitReached());
        held.conversion.Abandon();
        QVERIFY(held.conversion.IsIdle());
        // A new conversion runs while the abandoned worker still waits; only its end is reported.
        QVERIFY(held.conversion.Start(ConversionSettings(Txt, u"0"_s, 10), held.Path(u"pic.png"_s),
                                      held.Path(u"second.txt"_s)));
        held.gate.Open();
        QTRY_COMPARE_WITH_TIMEOUT(held.finished.size(), qsizetype(1), Timeout);
        QVERIFY(held.conversion.Shutdown(std::chrono::milliseconds(Timeout)));
        QCoreApplication::processEvents();
        QCOMPARE(held.finished.size(), qsizetype(1));
        QCOMPARE(held.Outcome(), SingleConversion::Converted);
        QCOMPARE(Entries(held.dir.path()), (QStringList{u"pic.png"_s, u"second.txt"_s}));
    }

    void threadThatCannotStartLeavesIdle()
    {
        HeldConversion held;
        QVERIFY(TestFiles::SavePicture(held.Path(u"pic.png"_s)));
        held.conversion.SetThreadFactory([](std::function<void()> run) {
            QThread *thread = QThread::create(std::move(run));
            thread->setStackSize(1); // refused
            return thread;
        });
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"^QThread::start"_s));
        QVERIFY(!held.conversion.Start(ConversionSettings(Txt, u"0"_s, 10), held.Path(u"pic.png"_s),
                                       held.Path(u"pic.png.txt"_s)));
        QVERIFY(held.conversion.IsIdle());
        QCoreApplication::processEvents();
        QCOMPARE(held.finished.size(), qsizetype(0));
        QCOMPARE(Entries(held.dir.path()), QStringList{u"pic.png"_s});
    }

    // A worker that cannot be stopped (held at the gate, as a decoder that does not look at the
    // cancellation flag would hold it) does not hold up the shutdown beyond its time bound.
    void shutdownIsBoundedWithAStuckWorker()
    {
        HeldConversion held;
        QVERIFY(TestFiles::SavePicture(held.Path(u"pic.png"_s)));
        QVERIFY(held.conversion.Start(ConversionSettings(Txt, u"0"_s, 10), held.Path(u"pic.png"_s),
                                      held.Path(u"pic.png.txt"_s)));
        QVERIFY(held.gate.WaitReached());
        QVERIFY(!held.conversion.Shutdown(std::chrono::milliseconds(50)));
        QVERIFY(held.conversion.IsIdle());
        held.gate.Open();
        QVERIFY(held.conversion.Shutdown(std::chrono::milliseconds(Timeout)));
        QCoreApplication::processEvents();
        QCOMPARE(held.finished.size(), qsizetype(0));
        QCOMPARE(Entries(held.dir.path()), QStringList{u"pic.png"_s});
    }
};

QTEST_GUILESS_MAIN(TestSingleConversion)
#include "tst_SingleConversion.moc"
