/*
 * Tests the batch worker by running it to its end on the test thread and checking what it reported
 * and what it wrote. Run builds the worker around its own running counter and cancel flag. Its
 * Start method runs the worker against a fresh promise, then sorts the promise's results into a
 * start count, the paths reported as converting, and the end reports. The source and output
 * folders are given as callables. Tests change the running counter, the cancel flag or the future
 * from inside the output callable, at the moment the worker asks for a picture's output folder.
 */
#include "BatchWorker.h"
#include "QtGuiReaders.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using TestFiles::Entries;
using TestFiles::SavePicture;

namespace {

// Runs a worker to its end on this thread, with a promise of its own, and gathers what it
// reported.
struct Run
{
    // The fields of an Ended report, kept so that tests can compare them after the run.
    struct Finish
    {
        bool completed;
        QString outputFolder;
        BatchCounts counts;
    };

    // The worker is given this counter by reference; clearing it to 0 stops the batch after the
    // picture in progress, as clearedFlagStopsAfterCurrentPicture shows.
    std::atomic<int> running{1};
    // Handed to the worker's Run as a pointer; setting it drops the picture in progress without an
    // end report, as abandonStopsThePictureInProgress shows.
    std::atomic_bool cancel{false};
    // Declared after running and cancel, because members are built in declaration order and the
    // worker's constructor takes running by reference.
    BatchWorker worker;
    // Counts Running reports; each finished run here has exactly one.
    int started = 0;
    QStringList converting;
    QList<Finish> finished;

    // Moves both callables into the worker; the output callable is called again for each entry, so
    // anything it captures must outlive Start.
    Run(const BatchWorker::Settings &settings, BatchWorker::FolderReader source,
        BatchWorker::FolderReader output)
        : worker(settings, std::move(source), std::move(output), running)
    {
    }
    void Start()
    {
        // A promise of the test's own, so the worker runs with no thread pool and Start returns
        // only once the batch is over.
        QPromise<BatchReport> promise;
        QFuture<BatchReport> future = promise.future();
        // The promise must be started before the worker adds results, and finished afterwards, so
        // that future.results() holds every report.
        promise.start();
        worker.Run(promise, &cancel);
        promise.finish();
        // Only the three kinds below are kept; a report of any other kind is dropped.
        for (const BatchReport &report : future.results()) {
            if (report.kind == BatchReport::Running)
                ++started;
            else if (report.kind == BatchReport::Converting)
                converting << report.inputPath;
            else if (report.kind == BatchReport::Ended)
                finished << Finish{report.completed, report.outputFolder, report.counts};
        }
    }
};

} // namespace

class TestBatchWorker : public QObject
{
    Q_OBJECT

private slots:
    // Qt's colour names and readers, as the programs register them.
    void initTestCase() { QtGuiReaders::Register(); }
    void emptyFolderCompletes();
    void convertsFilesSkipsFoldersAndNonPictures_data();
    void convertsFilesSkipsFoldersAndNonPictures();
    void outputFolderIsReadForEachEntry();
    void missingOutputFolderStillCompletes();
    void clearedFlagStopsAfterCurrentPicture();
    void abandonStopsThePictureInProgress();
    void cancelledPromiseEndsTheBatch();
    void specialEntriesAreNeverOpened();
};

// With an empty folder the run still reports one start and one completed end, with nothing
// converted. The end names the folder last read from the output callable.
void TestBatchWorker::emptyFolderCompletes()
{
    QTemporaryDir dir;
    Run run(
        {}, [&] { return dir.path(); }, [&] { return dir.path(); });
    run.Start();
    QCOMPARE(run.finished.size(), qsizetype(1));
    QCOMPARE(run.started, 1);
    QCOMPARE(run.converting.size(), qsizetype(0));
    QCOMPARE(run.finished.at(0).completed, true);
    QCOMPARE(run.finished.at(0).outputFolder, dir.path());
}

// Mode 0, 1 and 2 go with the .html, .html and .txt extensions; one row writes the outputs into
// the source folder itself.
void TestBatchWorker::convertsFilesSkipsFoldersAndNonPictures_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("sameFolder");
    QTest::addColumn<QString>("extension");
    QTest::newRow("html into another folder") << 0 << false << ".html";
    QTest::newRow("table beside the pictures") << 1 << true << ".html";
    QTest::newRow("txt into another folder") << 2 << false << ".txt";
}

void TestBatchWorker::convertsFilesSkipsFoldersAndNonPictures()
{
    QFETCH(int, mode);
    QFETCH(bool, sameFolder);
    QFETCH(QString, extension);

    QTemporaryDir src, dst;
    // A hidden name and a non-ASCII name are converted like any other picture.
    QVERIFY(SavePicture(src.filePath(QStringLiteral("a.png"))));
    QVERIFY(SavePicture(src.filePath(QStringLiteral(".hidden.png"))));
    QVERIFY(SavePicture(src.filePath(QStringLiteral("中文.png"))));
    // A file that is not a picture is still reported as converting, then counted as skipped with
    // no output written.
    QFile text(src.filePath(QStringLiteral("notes.txt")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    // A folder named like a picture, holding a picture: neither converted nor entered.
    QVERIFY(QDir(src.path()).mkdir(QStringLiteral("folder.png")));
    // Checked at the end to hold only inner.png, which shows the worker did not enter folder.png.
    QVERIFY(SavePicture(src.filePath(QStringLiteral("folder.png/inner.png"))));
    const QString out = sameFolder ? src.path() : dst.path();

    // Settings of mode, fill "x" and size 12; the HTML check below finds both "x" and
    // font-size:12px in the output.
    Run run(
        {mode, QStringLiteral("x"), 12}, [&] { return src.path(); }, [&] { return out; });
    run.Start();
    QCOMPARE(run.finished.size(), qsizetype(1));
    QCOMPARE(run.finished.at(0).completed, true);
    // The text file is skipped, the folder is not counted, and neither are the outputs written
    // beside their pictures when the listing meets them.
    const BatchCounts counts = run.finished.at(0).counts;
    // Three pictures are converted (a.png, .hidden.png and 中文.png); notes.txt is the one skip.
    QCOMPARE(counts.converted, 3);
    QCOMPARE(counts.failed, 0);
    QCOMPARE(counts.skipped, 1);

    // Sorted on both sides because the order in which the folder is listed is not fixed.
    QStringList converted = run.converting;
    converted.sort();
    QStringList expected{src.filePath(QStringLiteral(".hidden.png")), src.filePath(QStringLiteral("a.png")),
                         src.filePath(QStringLiteral("notes.txt")), src.filePath(QStringLiteral("中文.png"))};
    expected.sort();
    QCOMPARE(converted, expected);

    // Each output is named as its input plus the extension. When writing beside the pictures, the
    // folder also keeps every source entry.
    QStringList outputs{QStringLiteral(".hidden.png") + extension, QStringLiteral("a.png") + extension,
                        QStringLiteral("中文.png") + extension};
    if (sameFolder)
        outputs << QStringLiteral(".hidden.png") << QStringLiteral("a.png") << QStringLiteral("folder.png")
                << QStringLiteral("notes.txt") << QStringLiteral("中文.png");
    outputs.sort();
    QStringList actual = Entries(out);
    actual.sort();
    QCOMPARE(actual, outputs);
    QCOMPARE(Entries(src.filePath(QStringLiteral("folder.png"))), QStringList{QStringLiteral("inner.png")});

    QFile html(out + QStringLiteral("/a.png") + extension);
    QVERIFY(html.open(QIODevice::ReadOnly));
    const QByteArray body = html.readAll();
    // Only the start of each HTML form is checked; the text form is compared whole.
    if (mode == 0)
        QVERIFY(body.startsWith(
            "<font style=\"line-height:50%;font-size:12px;\">\r\n<Font Color = \"#14283C\">x"));
    else if (mode == 1)
        QVERIFY(body.startsWith("<table cellspacing=0 border=0>\r\n"));
    else
        QCOMPARE(body, QByteArray("@@@\r\n@@@\r\n"));
}

// The first call of the output callable gives one folder and every later call another, so the two
// pictures land in different folders. This shows that the folder is asked for again for each
// entry.
void TestBatchWorker::outputFolderIsReadForEachEntry()
{
    QTemporaryDir src, first, second;
    QVERIFY(SavePicture(src.filePath(QStringLiteral("a.png"))));
    QVERIFY(SavePicture(src.filePath(QStringLiteral("b.png"))));
    int reads = 0;
    Run run(
        {}, [&] { return src.path(); }, [&] { return ++reads == 1 ? first.path() : second.path(); });
    run.Start();
    QCOMPARE(run.finished.size(), qsizetype(1));
    QCOMPARE(Entries(first.path()).size(), 1);
    QCOMPARE(Entries(second.path()).size(), 1);
    // The end report names the folder from the last read, not the first.
    QCOMPARE(run.finished.at(0).outputFolder, second.path());
}

// When the output folder does not exist, the picture is counted as failed rather than skipped. The
// batch still ends as completed, and the folder is not created.
void TestBatchWorker::missingOutputFolderStillCompletes()
{
    QTemporaryDir src;
    QVERIFY(SavePicture(src.filePath(QStringLiteral("a.png"))));
    const QString missing = src.filePath(QStringLiteral("missing"));
    Run run(
        {}, [&] { return src.path(); }, [&] { return missing; });
    run.Start();
    QCOMPARE(run.finished.size(), qsizetype(1));
    QCOMPARE(run.converting.size(), qsizetype(1));
    QCOMPARE(run.finished.at(0).completed, true);
    QCOMPARE(run.finished.at(0).counts.converted, 0);
    QCOMPARE(run.finished.at(0).counts.failed, 1);
    QCOMPARE(run.finished.at(0).counts.skipped, 0);
    QVERIFY(!QFileInfo::exists(missing));
}

// Five pictures, but the running counter is cleared on the first output read: only p-first
// converts, and the end says not completed.
void TestBatchWorker::clearedFlagStopsAfterCurrentPicture()
{
    QTemporaryDir src, dst;
    for (int i = 0; i < 5; ++i)
        QVERIFY(SavePicture(src.filePath(QStringLiteral("p%1.png").arg(i))));
    // The flag is cleared while the first output folder is read: that picture still converts.
    std::atomic<int> *running = nullptr;
    // The lambda reaches the counter through a pointer, because run.running exists only once run
    // is built. The pointer is set before Start, the only place the lambda is called.
    Run run(
        {}, [&] { return src.path(); },
        [&] {
            *running = 0;
            return dst.path();
        });
    running = &run.running;
    run.Start();
    QCOMPARE(run.finished.size(), qsizetype(1));
    QCOMPARE(run.converting.size(), qsizetype(1));
    QCOMPARE(run.finished.at(0).completed, false);
    QCOMPARE(Entries(dst.path()).size(), 1);
}

// A 400 by 300 picture, so the conversion has rows left to drop when the flag is seen.
void TestBatchWorker::abandonStopsThePictureInProgress()
{
    QTemporaryDir src, dst;
    QVERIFY(SavePicture(src.filePath(QStringLiteral("big.png")), 400, 300));
    // Abandoned while it reads the output folder, just before the picture: the conversion then
    // stops at its first row.
    std::atomic_bool *cancel = nullptr;
    // The cancel flag is raised through a pointer set after construction, for the same reason as
    // the running pointer above.
    Run run(
        {}, [&] { return src.path(); },
        [&] {
            cancel->store(true);
            return dst.path();
        });
    cancel = &run.cancel;
    run.Start();
    // Abandoning sends no end report at all, and no partial output is left behind.
    QCOMPARE(run.finished.size(), qsizetype(0));
    QCOMPARE(Entries(dst.path()), QStringList());
}

// A cancelled promise (the window abandons a task so, and raises the converters' flag with it)
// ends the batch before the next entry: nothing more is converted or reported.
void TestBatchWorker::cancelledPromiseEndsTheBatch()
{
    // The worker is built here rather than through Run, because the output callable needs the
    // future before Start could create it.
    QTemporaryDir src, dst;
    QVERIFY(SavePicture(src.filePath(QStringLiteral("first.png"))));
    QVERIFY(SavePicture(src.filePath(QStringLiteral("second.png"))));
    QPromise<BatchReport> promise;
    QFuture<BatchReport> future = promise.future();
    std::atomic<int> running{1};
    std::atomic_bool cancel{false};
    int reads = 0;
    const BatchWorker worker(
        {}, [&] { return src.path(); },
        [&] {
            // Cancelling the future during the first output read lets that picture finish. The
            // count of one read proves the second entry was never started.
            future.cancel();
            ++reads;
            return dst.path();
        },
        running);
    promise.start();
    worker.Run(promise, &cancel);
    promise.finish();
    QCOMPARE(reads, 1);
    QCOMPARE(Entries(dst.path()).size(), qsizetype(1));
}

// Named pipes, sockets and the like are never opened: a pipe nobody writes to would block the
// worker for ever.
void TestBatchWorker::specialEntriesAreNeverOpened()
{
    // A named pipe and a link to a missing target, both with picture names: neither is opened, and
    // both count as skipped.
    QTemporaryDir src, dst;
    QVERIFY(SavePicture(src.filePath(QStringLiteral("a.png"))));
    // Permission 0600 is enough for the pipe to exist; a blocking open of it for writing would
    // wait for a reader.
    QVERIFY(mkfifo(QFile::encodeName(src.filePath(QStringLiteral("pipe.png"))).constData(), 0600) == 0);
    QVERIFY(symlink("nowhere", QFile::encodeName(src.filePath(QStringLiteral("gone.png"))).constData()) == 0);
    Run run(
        {Txt, QStringLiteral("0"), 10}, [&] { return src.path(); }, [&] { return dst.path(); });
    run.Start();
    QCOMPARE(run.finished.size(), qsizetype(1));
    QCOMPARE(run.finished.at(0).completed, true);
    QCOMPARE(run.converting, QStringList{src.filePath(QStringLiteral("a.png"))});
    // Passed over, and told as skipped.
    QCOMPARE(run.finished.at(0).counts.converted, 1);
    QCOMPARE(run.finished.at(0).counts.skipped, 2);
    QCOMPARE(Entries(dst.path()), QStringList{QStringLiteral("a.png.txt")});
}

// Runs with a core application and no window; the registered readers are all the worker needs.
QTEST_GUILESS_MAIN(TestBatchWorker)
#include "tst_BatchWorker.moc"
