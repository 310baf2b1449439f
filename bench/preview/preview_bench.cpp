// Measures what the Preview button costs, for one picture size and mode: from the start of the
// conversion to the page showing the fragment (loaded and laid out: CHtmlCtrl::fragmentShown),
// then to the page answering a query again (its first paint done), and the peak memory of this
// process and of the web engine's helper processes (the renderer holds the page).
//
//   preview_bench SIZE MODE [RUNS]    e.g. preview_bench 1000 0 2
//
// Prints one line per run; the first run includes starting the web engine.

#include "CHtmlCtrl.h"
#include "CReViewDlg.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineScript>
#include <cstdio>
#include <unistd.h>

namespace {
constexpr int TimeoutMs = 600000;

// Peak resident memory (VmHWM) of a process in MiB; 0 when it is gone.
double PeakMiB(const QString &pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Peak memory of every descendant process (the web engine's zygote, renderer and helpers):
// the largest one and the sum.
std::pair<double, double> DescendantPeaksMiB()
{
    QHash<QString, QString> parentOf;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool numeric = false;
        pid.toInt(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // Fields after the command name, which is in parentheses and may hold spaces.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parentOf.insert(pid, QString::fromLatin1(fields.at(1)));
    }
    const QString self = QString::number(QCoreApplication::applicationPid());
    double largest = 0;
    double sum = 0;
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        QString ancestor = it.value();
        for (int depth = 0; depth < 16 && !ancestor.isEmpty() && ancestor != self; ++depth)
            ancestor = parentOf.value(ancestor);
        if (ancestor != self)
            continue;
        const double peak = PeakMiB(it.key());
        largest = std::max(largest, peak);
        sum += peak;
    }
    return {largest, sum};
}

QString MakePicture(const QTemporaryDir &dir, int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    quint32 noise = 12345;
    for (int y = 0; y < size; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size; ++x) {
            noise = noise * 1103515245u + 12345u;
            line[x] = qRgb((x * 255) / size, (y * 255) / size, int((noise >> 16) & 0xff));
        }
    }
    const QString path = dir.filePath(QStringLiteral("bench-%1.png").arg(size));
    return image.save(path) ? path : QString();
}

bool WaitForFragment(CHtmlCtrl *ctrl)
{
    QEventLoop loop;
    QTimer::singleShot(TimeoutMs, &loop, [&loop] { loop.exit(1); });
    QObject::connect(ctrl, &CHtmlCtrl::fragmentShown, &loop, [&loop] { loop.exit(0); });
    return loop.exec() == 0;
}
} // namespace

int main(int argc, char **argv)
{
    // As root the web engine starts only without its sandbox; this tool, like the tests, is
    // not the program and switches it off for itself.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    CHtmlCtrl::RegisterSchemes();
    QApplication app(argc, argv);

    const QStringList args = app.arguments();
    const int size = args.value(1).toInt();
    const int mode = args.value(2).toInt();
    const int runs = args.size() > 3 ? args.value(3).toInt() : 2;
    if (size <= 0 || mode < 0 || mode > 2 || runs <= 0) {
        std::fprintf(stderr, "usage: preview_bench SIZE MODE [RUNS]   (MODE 0, 1 or 2)\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString picture = MakePicture(dir, size);
    if (picture.isEmpty()) {
        std::fprintf(stderr, "cannot write the test picture\n");
        return 1;
    }

    for (int run = 1; run <= runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        QByteArray html;
        if (!CReViewDlg::ConvertForPreview(picture, mode, QStringLiteral("0"), 10, html)) {
            std::fprintf(stderr, "conversion failed\n");
            return 1;
        }
        const qint64 convertMs = timer.elapsed();
        const qsizetype bytes = html.size();

        CReViewDlg dialog(nullptr);
        dialog.SetHtmlText(std::move(html));
        dialog.show();
        if (!WaitForFragment(&dialog.HtmlCtrl())) {
            std::fprintf(stderr, "the page did not load within %d ms\n", TimeoutMs);
            return 1;
        }
        const qint64 shownMs = timer.elapsed();
        // The renderer answers once the work queued behind the load (painting) is done.
        QEventLoop loop;
        double height = 0;
        dialog.HtmlCtrl().page()->runJavaScript(QStringLiteral("document.body.scrollHeight"),
                                                QWebEngineScript::ApplicationWorld,
                                                [&](const QVariant &value) {
                                                    height = value.toDouble();
                                                    loop.quit();
                                                });
        loop.exec();
        const qint64 settledMs = timer.elapsed();
        const auto [rendererPeak, helpersPeak] = DescendantPeaksMiB();
        std::printf("size=%d mode=%d run=%d html_bytes=%lld convert_ms=%lld shown_ms=%lld settled_ms=%lld "
                    "page_height_px=%.0f self_peak_mib=%.1f largest_helper_peak_mib=%.1f "
                    "helpers_peak_sum_mib=%.1f\n",
                    size, mode, run, static_cast<long long>(bytes), static_cast<long long>(convertMs),
                    static_cast<long long>(shownMs), static_cast<long long>(settledMs), height,
                    PeakMiB(QStringLiteral("self")), rendererPeak, helpersPeak);
        std::fflush(stdout);
    }
    return 0;
}
