// SIGTERM, SIGINT and SIGHUP end the window the way they end the command line: the work in
// progress is stopped and cleaned up first, and the exit status names the signal.
#include "BatchCommand.h"
#include "CConverterApp.h"
#include "CPictureConverter.h"
#include "DialogFixture.h"
#include "EntryGate.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <sys/resource.h>
#include <thread>

using TestFiles::Entries;

namespace {

constexpr int Timeout = 30000;

// Whether the process has a handler of its own for the signal (its status lists them).
bool Catches(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

} // namespace

class TestTermination : public QObject
{
    Q_OBJECT

private slots:
    void signalEndsTheWindow_data();
    void signalEndsTheWindow();
    void fileSizeLimitIsAWriteError();
    void signalStopsTheBatch();
};

void TestTermination::signalEndsTheWindow_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestTermination::signalEndsTheWindow()
{
    QFETCH(int, signal);
    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    window.setProcessEnvironment(environment);
    window.start(QStringLiteral(TAVOLINE_PATH), {});
    QVERIFY(window.waitForStarted());
    // Signalled once the window listens; before that the default action would end it as well,
    // with a different status.
    QTRY_VERIFY_WITH_TIMEOUT(Catches(window.processId(), signal) || window.state() != QProcess::Running,
                             Timeout);
    QCOMPARE(window.state(), QProcess::Running);
    ::kill(pid_t(window.processId()), signal);
    QVERIFY(window.waitForFinished(10000));
    QCOMPARE(window.exitStatus(), QProcess::NormalExit);
    QCOMPARE(window.exitCode(), 128 + signal);
}

void TestTermination::fileSizeLimitIsAWriteError()
{
    // The application object keeps SIGXFSZ from ending the program: an output reaching the file
    // size limit fails like a full disk, and leaves nothing.
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("big.png"));
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    QVERIFY(image.save(picture));
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    CPictureConverter converter;
    const int result = converter.ConvertToFile(picture, picture + QStringLiteral(".html"));
    setrlimit(RLIMIT_FSIZE, &saved);
    QCOMPARE(result, 0);
    QVERIFY2(converter.ErrorString().endsWith(QString::fromLocal8Bit(std::strerror(EFBIG))),
             qPrintable(converter.ErrorString()));
    QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("big.png")});
}

void TestTermination::signalStopsTheBatch()
{
    QTemporaryDir source;
    QTemporaryDir output;
    for (int i = 0; i < 3; ++i)
        QVERIFY(TestFiles::SavePicture(source.filePath(QStringLiteral("p%1.png").arg(i)), 60, 40));
    std::unique_ptr<CConverterDlg> dlg;
    RecordingLauncher *launcher = nullptr;
    QVERIFY(OpenRecordingDialog(dlg, launcher));
    qobject_cast<QRadioButton *>(dlg->GetDlgItem(CConverterDlg::IdModeTxt))->click();
    dlg->SetSourceFolder(source.path());
    dlg->SetOutputFolder(output.path());
    dlg->UpdateData(false);
    // The worker waits before its first picture until the signal has been taken.
    EntryGate gate(output.path());
    dlg->Batch()->SetOutputFolderReader(gate.Reader());
    auto *batch = qobject_cast<QPushButton *>(dlg->GetDlgItem(CConverterDlg::IdBatch));
    batch->click();
    QVERIFY(gate.WaitReached());
    QTRY_COMPARE_WITH_TIMEOUT(batch->text(), QStringLiteral("中止"), Timeout);

    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    // Let the worker go on once the window is closing, so it is stopped within its first picture.
    std::thread opener([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gate.Open();
    });
    const int code = CConverterApp::Run(*dlg);
    opener.join();
    QCOMPARE(code, 128 + SIGTERM);
    QVERIFY(!dlg->isVisible());
    QVERIFY(dlg->Batch()->IsIdle());
    QVERIFY(!dlg->WorkersLeftRunning());
    // The worker has ended without writing anything.
    QCOMPARE(Entries(output.path()), QStringList());
}

int main(int argc, char **argv)
{
    CConverterApp app(argc, argv);
    TestTermination test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_Termination.moc"
