// Times the main dialog's batch conversion as a user starts it: the folders and settings are put
// in the real window, the mode radio and button 1005 are clicked, and the clock runs until the
// status bar reads "批量转换完毕!". Before every run the output folder is emptied and the file
// system synced, so that no run pays for the previous run's write-back.
//
//   batch_bench SOURCE OUTPUT html|table|txt [RUNS [JSON]]
//
// With a picture as SOURCE it times the single-picture Convert instead (button 1002, to the status
// "x 转换完成!"): the picture is linked into OUTPUT under its own name, so that the output lands
// there, and the output is removed after every run.
//
// Prints one line per run (seconds, pictures, output bytes, pictures/s, MB/s, the CPU time of the
// process and of the window's thread, which shows the status line's cost, and the longest pause
// of the window's event loop) and, with JSON, writes the runs there. Exits 1 when a batch does not finish
// within ten minutes, is refused, or leaves a different number of outputs than pictures.

#include "BatchCommand.h"
#include "CConverterDlg.h"
#include "QtGuiReaders.h"
#include "SinglePictureCommand.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
constexpr int TimeoutMs = 600000;
// The end of a batch is caught from the batch's finished signal, which reaches the window's
// thread after the worker's last report. A slow tick only measures how responsive the window's
// thread stays and checks the time bound: a fast poll would itself compete with the worker.
constexpr int TickMs = 10;

struct Run
{
    double seconds = 0;
    qint64 outputs = 0;
    qint64 bytes = 0;
    double longestPauseMs = 0;
    // The window thread's own CPU time within its longest pause: what of the pause was its own
    // work rather than waiting for a processor on a busy machine.
    double longestPauseCpuMs = 0;
    double windowCpuSeconds = 0;
    double processCpuSeconds = 0;
};

// CPU time of the calling thread in milliseconds, finer than getrusage.
double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// CPU time (user + system) of the calling thread or, with RUSAGE_SELF, of the whole process.
double CpuSeconds(int who = RUSAGE_THREAD)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval &t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int Fail(const QString &message)
{
    std::fprintf(stderr, "batch_bench: %s\n", qPrintable(message));
    return 1;
}

// Files only: the batch skips folders, and so does the count.
QFileInfoList Files(const QString &folder)
{
    return QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
}

bool EmptyFolder(const QString &folder)
{
    for (const QFileInfo &file : Files(folder)) {
        if (!QFile::remove(file.filePath()))
            return false;
    }
    return true;
}

void SetText(const CConverterDlg &dlg, int id, const QString &text)
{
    if (auto *edit = qobject_cast<QLineEdit *>(dlg.GetDlgItem(id)))
        edit->setText(text);
}

bool Click(const CConverterDlg &dlg, int id)
{
    auto *button = qobject_cast<QAbstractButton *>(dlg.GetDlgItem(id));
    if (button == nullptr)
        return false;
    button->click();
    return true;
}

// Clicks button 1002 with picture chosen and waits for its completion message; the output beside
// the picture is measured and removed. seconds < 0 when the message did not come.
Run TimeOneConvert(CConverterDlg &dlg, const QString &picture, const QString &output)
{
    Run run;
    const QString done = QFileInfo(picture).fileName() + QStringLiteral(" 转换完成!");
    dlg.SetStatusText(QString());

    QEventLoop loop;
    QElapsedTimer clock;
    const QDeadlineTimer deadline(TimeoutMs);
    const auto finish = [&] {
        if (dlg.Conversion()->IsIdle() && loop.isRunning()) {
            run.seconds = dlg.StatusText() == done ? static_cast<double>(clock.nsecsElapsed()) / 1e9 : -1;
            loop.quit();
        }
    };
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(TickMs);
    qint64 lastTickNs = 0;
    double lastTickCpuMs = ThreadCpuMs();
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double cpuNow = ThreadCpuMs();
        const double pause = static_cast<double>(now - lastTickNs) / 1e6 - TickMs;
        if (pause > run.longestPauseMs) {
            run.longestPauseMs = pause;
            run.longestPauseCpuMs = cpuNow - lastTickCpuMs;
        }
        lastTickNs = now;
        lastTickCpuMs = cpuNow;
        if (loop.isRunning() && deadline.hasExpired()) {
            run.seconds = -1;
            loop.quit();
        }
    });
    // Queued after the window's own handler of the same report, which sets the status text.
    const QMetaObject::Connection ended = QObject::connect(dlg.Conversion(), &SinglePictureCommand::finished,
                                                           &loop, finish, Qt::QueuedConnection);

    const double cpuBefore = CpuSeconds();
    const double processCpuBefore = CpuSeconds(RUSAGE_SELF);
    clock.start();
    lastTickNs = clock.nsecsElapsed();
    lastTickCpuMs = ThreadCpuMs();
    tick.start();
    Click(dlg, CConverterDlg::IdConvert);
    // A conversion on the window's thread is over once the click returns.
    QMetaObject::invokeMethod(&loop, finish, Qt::QueuedConnection);
    loop.exec();
    tick.stop();
    // The wait up to the click's return counts as a pause too.
    if (const double pause = static_cast<double>(clock.nsecsElapsed() - lastTickNs) / 1e6 - TickMs;
        pause > run.longestPauseMs) {
        run.longestPauseMs = pause;
        run.longestPauseCpuMs = ThreadCpuMs() - lastTickCpuMs;
    }
    QObject::disconnect(ended);
    run.windowCpuSeconds = CpuSeconds() - cpuBefore;
    run.processCpuSeconds = CpuSeconds(RUSAGE_SELF) - processCpuBefore;

    const QFileInfo written(output);
    if (written.exists()) {
        run.outputs = 1;
        run.bytes = written.size();
    }
    QFile::remove(output);
    return run;
}

// Clicks button 1005 and waits for the completion message. seconds < 0 when it did not come.
Run TimeOneBatch(CConverterDlg &dlg, const QString &output)
{
    Run run;
    const QString done = QStringLiteral("批量转换完毕!");
    dlg.SetStatusText(QString());

    QEventLoop loop;
    QElapsedTimer clock;
    const QDeadlineTimer deadline(TimeoutMs);
    const auto finish = [&] {
        if (dlg.StatusText() == done && loop.isRunning()) {
            run.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
            loop.quit();
        }
    };
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(TickMs);
    qint64 lastTickNs = 0;
    double lastTickCpuMs = ThreadCpuMs();
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        // A tick later than its interval shows how long the window's thread was busy elsewhere.
        const qint64 now = clock.nsecsElapsed();
        const double cpuNow = ThreadCpuMs();
        const double pause = static_cast<double>(now - lastTickNs) / 1e6 - TickMs;
        if (pause > run.longestPauseMs) {
            run.longestPauseMs = pause;
            run.longestPauseCpuMs = cpuNow - lastTickCpuMs;
        }
        lastTickNs = now;
        lastTickCpuMs = cpuNow;
        finish();
        if (loop.isRunning() && deadline.hasExpired()) {
            run.seconds = -1;
            loop.quit();
        }
    });

    const double cpuBefore = CpuSeconds();
    const double processCpuBefore = CpuSeconds(RUSAGE_SELF);
    clock.start();
    // The batch's end reaches the window's thread after its last report.
    const QMetaObject::Connection ended =
        QObject::connect(dlg.Batch(), &BatchCommand::finished, &loop, finish, Qt::QueuedConnection);
    Click(dlg, CConverterDlg::IdBatch);
    if (dlg.Batch()->IsIdle()) {
        QObject::disconnect(ended);
        std::fprintf(stderr, "batch_bench: the batch did not start: %s\n", qPrintable(dlg.StatusText()));
        run.seconds = -1;
        return run;
    }
    lastTickNs = clock.nsecsElapsed();
    lastTickCpuMs = ThreadCpuMs();
    tick.start();
    loop.exec();
    tick.stop();
    QObject::disconnect(ended);
    run.windowCpuSeconds = CpuSeconds() - cpuBefore;
    run.processCpuSeconds = CpuSeconds(RUSAGE_SELF) - processCpuBefore;

    for (const QFileInfo &file : Files(output)) {
        ++run.outputs;
        run.bytes += file.size();
    }
    return run;
}
} // namespace

int main(int argc, char *argv[])
{
    // No display needed; an explicit platform in the environment still wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QtGuiReaders::Register();

    const QStringList args = QApplication::arguments();
    if (args.size() < 4 || args.size() > 6)
        return Fail(QStringLiteral("usage: batch_bench SOURCE OUTPUT html|table|txt [RUNS [JSON]]"));
    const QString source = QFileInfo(args.at(1)).absoluteFilePath();
    const QString output = QFileInfo(args.at(2)).absoluteFilePath();
    const QString modeName = args.at(3);
    const int modeRadio = modeName == u"html"    ? CConverterDlg::IdModeHtml
                          : modeName == u"table" ? CConverterDlg::IdModeTable
                          : modeName == u"txt"   ? CConverterDlg::IdModeTxt
                                                 : 0;
    const int runs = args.size() > 4 ? args.at(4).toInt() : 1;
    const QString jsonPath = args.size() > 5 ? args.at(5) : QString();
    if (modeRadio == 0)
        return Fail(QStringLiteral("unknown mode '%1'").arg(modeName));
    if (runs < 1)
        return Fail(QStringLiteral("RUNS must be a positive number"));
    const bool single = QFileInfo(source).isFile();
    if ((!single && !QFileInfo(source).isDir()) || !QFileInfo(output).isDir())
        return Fail(
            QStringLiteral("SOURCE must be a picture or an existing folder, OUTPUT an existing folder"));
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(output).canonicalFilePath())
        return Fail(QStringLiteral("OUTPUT is emptied before every run; it must not be SOURCE"));
    const qint64 pictures = single ? 1 : Files(source).size();
    const QString picture = single ? QDir(output).filePath(QFileInfo(source).fileName()) : QString();
    const QString singleOutput = single ? picture + (modeName == u"txt" ? u".txt"_s : u".html"_s) : QString();

    CConverterDlg dlg;
    dlg.show();
    if (single) {
        QFile::remove(picture);
        // The picture is read on a task: chosen once its information has come.
        int chosen = -1;
        QEventLoop read;
        QObject::connect(&dlg, &CConverterDlg::pictureRead, &read, [&](const QString &, int ok) {
            chosen = ok;
            read.quit();
        });
        if (!QFile::link(source, picture) || dlg.SelectPicture(picture) != 1)
            return Fail(QStringLiteral("cannot link or choose %1").arg(picture));
        if (chosen < 0)
            read.exec();
        if (chosen != 1)
            return Fail(QStringLiteral("cannot choose %1").arg(picture));
    } else {
        dlg.SetSourceFolder(source);
        dlg.SetOutputFolder(output);
        dlg.UpdateData(false);
    }
    SetText(dlg, CConverterDlg::IdFill, QStringLiteral("0"));
    SetText(dlg, CConverterDlg::IdFontSize, QStringLiteral("10"));
    if (!Click(dlg, modeRadio))
        return Fail(QStringLiteral("no mode radio %1").arg(modeRadio));
    QApplication::processEvents();

    QJsonArray results;
    int status = 0;
    for (int i = 1; i <= runs; ++i) {
        if (single) {
            QFile::remove(singleOutput);
        } else if (!EmptyFolder(output)) {
            return Fail(QStringLiteral("cannot empty %1").arg(output));
        }
        sync();
        const Run run = single ? TimeOneConvert(dlg, picture, singleOutput) : TimeOneBatch(dlg, output);
        if (run.seconds < 0)
            return Fail(QStringLiteral("run %1: no completion message (refused, stopped, or over %2 s)")
                            .arg(i)
                            .arg(TimeoutMs / 1000));
        const double megabytes = static_cast<double>(run.bytes) / 1e6;
        std::printf("%s run %d: %.3f s, %lld pictures, %.1f MB, %.1f pictures/s, %.1f MB/s, "
                    "CPU %.3f s, of it the window thread %.3f s, longest event-loop pause %.1f ms "
                    "(of it the window thread's CPU %.1f ms)\n",
                    qPrintable(modeName), i, run.seconds, static_cast<long long>(run.outputs), megabytes,
                    static_cast<double>(run.outputs) / run.seconds, megabytes / run.seconds,
                    run.processCpuSeconds, run.windowCpuSeconds, run.longestPauseMs, run.longestPauseCpuMs);
        std::fflush(stdout);
        if (run.outputs != pictures) {
            std::fprintf(stderr, "batch_bench: run %d left %lld outputs for %lld pictures\n", i,
                         static_cast<long long>(run.outputs), static_cast<long long>(pictures));
            status = 1;
        }
        results.append(QJsonObject{{QStringLiteral("seconds"), run.seconds},
                                   {QStringLiteral("outputs"), run.outputs},
                                   {QStringLiteral("bytes"), run.bytes},
                                   {QStringLiteral("windowCpuSeconds"), run.windowCpuSeconds},
                                   {QStringLiteral("processCpuSeconds"), run.processCpuSeconds},
                                   {QStringLiteral("longestPauseMs"), run.longestPauseMs},
                                   {QStringLiteral("longestPauseCpuMs"), run.longestPauseCpuMs}});
    }

    if (!jsonPath.isEmpty()) {
        QFile json(jsonPath);
        if (!json.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return Fail(QStringLiteral("cannot write %1").arg(jsonPath));
        json.write(QJsonDocument(QJsonObject{{QStringLiteral("mode"), modeName},
                                             {QStringLiteral("inputs"), pictures},
                                             {QStringLiteral("single"), single},
                                             {QStringLiteral("runs"), results}})
                       .toJson());
    }
    if (single)
        QFile::remove(picture);
    return status;
}
