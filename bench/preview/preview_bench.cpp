// Measures the Preview command for one picture size and mode, in a fresh process: from the click
// (decoding starts on a worker task while the window opens and lays the page out) to the picture
// on screen, then, for several scroll positions, from the scroll to the view drawing the rows of
// that place; and the peak memory of this process and all of the web engine's helper processes
// together (the sum of their resident sizes, sampled every 20 ms).
//
//   preview_bench WIDTH HEIGHT MODE [RUNS [PAUSE_MS [ZOOM VIEW_WIDTH VIEW_HEIGHT]]]
//   e.g. preview_bench 4000 3000 0 2, or preview_bench 4000 3000 0 1 0 0.25 1600 1000
// With a zoom, the window is given that size first, and the zoom steps down to it from 100 % are
// timed each (zoom_ms) before the scrolls, which then run at that zoom.
//
// Prints one line per run; the first run includes starting the web engine.

#include "CHtmlCtrl.h"
#include "CReViewDlg.h"
#include "PictureInfo.h"
#include "PictureSource.h"
#include "PreviewLoader.h"
#include "QtGuiReaders.h"
#include "VirtualPage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QWebEngineScript>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {
constexpr int TimeoutMs = 600000;
constexpr int FrameWaitMs = 300;

// Resident size (VmRSS) of a process in KiB; 0 when it is gone.
qint64 ResidentKiB(const QString &pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The resident sizes of this process and all its descendants, summed.
qint64 TreeResidentKiB()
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
    qint64 sum = 0;
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        QString ancestor = it.key();
        for (int depth = 0; depth < 16 && !ancestor.isEmpty() && ancestor != self; ++depth)
            ancestor = parentOf.value(ancestor);
        if (ancestor == self)
            sum += ResidentKiB(it.key());
    }
    return sum;
}

// A photo-like picture: soft gradients with some grain, saved as JPEG (quality 90).
QString MakePicture(const QTemporaryDir &dir, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 noise = 12345;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int grain = int((noise >> 16) & 0x1f);
            line[x] = qRgb((x * 223) / width + grain, (y * 223) / height + grain,
                           ((x + y) * 111) / (width + height) + grain);
        }
    }
    const QString path = dir.filePath(QStringLiteral("bench-%1x%2.jpg").arg(width).arg(height));
    return image.save(path, "JPEG", 90) ? path : QString();
}

// Milliseconds as a comma-separated list.
QString Joined(const QList<qint64> &values)
{
    QStringList out;
    for (const qint64 value : values)
        out << QString::number(value);
    return out.join(QLatin1Char(','));
}

// Handles events until done() holds, checking at least every millisecond. The thread sleeps in
// between: processEvents() with a time limit never waits for events, and a loop of it would take a
// whole processor from the web engine's processes on a machine of two.
template <typename Done> bool WaitFor(Done done, int timeoutMs = TimeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(1);
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Counts the frames the view draws. The web engine hands its frames to a Qt Quick scene inside the
// view, which is rendered once for each of them.
class FrameCounter
{
public:
    explicit FrameCounter(QWidget *view)
    {
        if (auto *quick = qobject_cast<QQuickWidget *>(view->focusProxy()))
            m_connection = QObject::connect(
                quick->quickWindow(), &QQuickWindow::afterRendering, quick, [this] { ++m_frames; },
                Qt::DirectConnection);
    }
    ~FrameCounter() { QObject::disconnect(m_connection); }
    bool IsValid() const { return bool(m_connection); }
    int Frames() const { return m_frames.load(); }

    // Waits for the next frame after this call; false when none comes within the given time
    // (the view already shows what the page has).
    bool WaitForNext(int timeoutMs) const
    {
        const int before = Frames();
        return WaitFor([&] { return Frames() != before; }, timeoutMs);
    }

private:
    std::atomic_int m_frames = 0;
    QMetaObject::Connection m_connection;
};

// Runs a script in the page's host world and waits for its answer.
QVariant Evaluate(QWebEnginePage *page, const QString &script)
{
    bool done = false;
    QVariant value;
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant &v) {
        value = v;
        done = true;
    });
    WaitFor([&] { return done; });
    return value;
}
} // namespace

int main(int argc, char **argv)
{
    // As root the web engine starts only without its sandbox; this tool, like the tests, is
    // not the program and switches it off for itself.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    CHtmlCtrl::RegisterSchemes();
    QtGuiReaders::Register();
    QApplication app(argc, argv);

    const QStringList args = app.arguments();
    const int width = args.value(1).toInt();
    const int height = args.value(2).toInt();
    const int mode = args.value(3).toInt();
    const int runs = args.size() > 4 ? args.value(4).toInt() : 2;
    // How long the view stays put on screen before each scroll, as a person would look before
    // scrolling on (0: scroll as soon as the frame is drawn).
    const int pauseMs = args.size() > 5 ? args.value(5).toInt() : 0;
    const double zoom = args.size() > 6 ? args.value(6).toDouble() : 1.0;
    const QSize windowSize(args.value(7).toInt(), args.value(8).toInt());
    if (width <= 0 || height <= 0 || mode < 0 || mode > 2 || runs <= 0 || pauseMs < 0 || zoom < 0.25 ||
        zoom > 1) {
        std::fprintf(stderr, "usage: preview_bench WIDTH HEIGHT MODE [RUNS [PAUSE_MS [ZOOM VIEW_WIDTH "
                             "VIEW_HEIGHT]]]   (MODE 0, 1 or 2; ZOOM 0.25 to 1)\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString picturePath = MakePicture(dir, width, height);
    if (picturePath.isEmpty()) {
        std::fprintf(stderr, "cannot write the test picture\n");
        return 1;
    }

    // Sampled on a thread of its own: reading /proc must not hold up the window's thread.
    std::atomic<qint64> peakKiB = 0;
    std::atomic_bool stop = false;
    std::thread sampler([&] {
        while (!stop.load()) {
            peakKiB = std::max(peakKiB.load(), TreeResidentKiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const auto finish = [&](int code) {
        stop = true;
        sampler.join();
        return code;
    };

    // The window's own pool, as the Preview command decodes on it.
    QThreadPool pool;
    // Scroll targets as shares of the scroll range.
    const QList<QPointF> places = {{0.5, 0.5}, {1, 1}, {1, 0}, {0, 1}, {0.25, 0.75}, {0, 0}};
    for (int run = 1; run <= runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        // What the Preview command does: read the header, then decode on a worker task while the
        // window opens and lays the page out.
        PictureInfo info;
        if (!PictureSource::Info(picturePath, info)) {
            std::fprintf(stderr, "cannot read the picture's header\n");
            return finish(1);
        }
        CReViewDlg dialog(nullptr);
        PreviewLoader loader(&pool, &dialog, picturePath, info,
                             ConversionSettings(mode, QStringLiteral("0"), 10));
        qint64 decodedMs = -1;
        bool failed = false;
        QObject::connect(&loader, &PreviewLoader::decoded, [&] { decodedMs = timer.elapsed(); });
        QObject::connect(&loader, &PreviewLoader::failed, [&] { failed = true; });
        dialog.show();
        // The view follows the window's edges once the window has been shown.
        if (!windowSize.isEmpty())
            dialog.resize(windowSize + dialog.size() - dialog.HtmlCtrl().size());
        if (!WaitFor([&] { return dialog.IsContentShown() || failed; }) || failed) {
            std::fprintf(stderr, "the preview did not show within %d ms\n", TimeoutMs);
            return finish(1);
        }
        // As after a scroll: the page answers once what was put in is laid out; the view then
        // draws the frame that shows it.
        QWebEnginePage *page = dialog.HtmlCtrl().page();
        const FrameCounter frames(&dialog.HtmlCtrl());
        if (!frames.IsValid()) {
            std::fprintf(stderr, "cannot follow the frames the view draws\n");
            return finish(1);
        }
        // Milliseconds on the given clock until the next frame after the page's answer; when
        // none comes, the frame had been drawn already, and the answer's time counts.
        int unseen = 0;
        const auto onScreen = [&](const QElapsedTimer &clock) {
            Evaluate(page, QStringLiteral("document.body.getBoundingClientRect().width"));
            const qint64 answered = clock.elapsed();
            if (frames.WaitForNext(FrameWaitMs))
                return clock.elapsed();
            ++unseen;
            return answered;
        };
        const qint64 shownMs = onScreen(timer);
        // Zoom steps down to the zoom asked for, each until its rows are on screen.
        QList<qint64> zoomMs;
        while (dialog.HtmlCtrl().zoomFactor() > zoom + 0.005) {
            QElapsedTimer zoomTimer;
            zoomTimer.start();
            const double before = dialog.HtmlCtrl().zoomFactor();
            const double viewWidth = Evaluate(page, QStringLiteral("innerWidth")).toDouble();
            dialog.ZoomOut();
            if (qFuzzyCompare(dialog.HtmlCtrl().zoomFactor(), before))
                break;
            // The page takes the zoom, the virtualised page measures it and fills the view.
            WaitFor([&] {
                return Evaluate(page, QStringLiteral("innerWidth")).toDouble() != viewWidth ||
                       zoomTimer.elapsed() > 2000;
            });
            if (VirtualPage *virtualPage = dialog.Virtual())
                WaitFor([&] { return !virtualPage->IsPending(); });
            zoomMs << onScreen(zoomTimer);
        }

        // Scrolls with the given script, which answers the place it scrolled to, and waits for it
        // on screen.
        const auto scroll = [&](const QString &script) {
            if (pauseMs > 0) {
                QElapsedTimer paused;
                paused.start();
                WaitFor([&] { return paused.elapsed() >= pauseMs; });
            }
            QElapsedTimer scrollTimer;
            scrollTimer.start();
            const QVariantList to = Evaluate(page, script).toList();
            // Once the view has heard of the scroll, a new window is on its way if the old one
            // does not cover the view.
            const QPointF target(to.value(0).toDouble(), to.value(1).toDouble());
            // The virtualised page asks the page where it is after each frame.
            WaitFor([&] {
                const QPointF at =
                    dialog.Virtual() ? dialog.Virtual()->ScrollPosition() : page->scrollPosition();
                return (at - target).manhattanLength() < 1.5 || scrollTimer.elapsed() > 2000;
            });
            if (VirtualPage *virtualPage = dialog.Virtual())
                WaitFor([&] { return !virtualPage->IsPending(); });
            return onScreen(scrollTimer);
        };
        QList<qint64> scrollMs;
        for (const QPointF &place : places)
            scrollMs << scroll(QStringLiteral("(function(){var e=document.scrollingElement;"
                                              "scrollTo(Math.round((e.scrollWidth-innerWidth)*%1),"
                                              "Math.round((e.scrollHeight-innerHeight)*%2));"
                                              "return [scrollX,scrollY];})()")
                                   .arg(place.x())
                                   .arg(place.y()));
        // Then on from the top left as a reader goes: three wheel steps down (three lines of 40
        // pixels each), a page down (seven eighths of the view), and a page to the right.
        QList<qint64> stepMs;
        for (const char *by :
             {"0,120", "0,120", "0,120", "0,Math.round(innerHeight*7/8)", "Math.round(innerWidth*7/8),0"})
            stepMs << scroll(QStringLiteral("(function(){scrollBy(%1);return [scrollX,scrollY];})()")
                                 .arg(QLatin1String(by)));
        const QRect window = dialog.Virtual() ? dialog.Virtual()->Window() : QRect();
        peakKiB = std::max(peakKiB.load(), TreeResidentKiB());
        std::printf(
            "size=%dx%d mode=%d run=%d pause_ms=%d zoom=%.2f view=%dx%d virtual=%d painted=%d decode_ms=%lld "
            "shown_ms=%lld zoom_ms=%s scroll_ms=%s step_ms=%s window=%dx%d unseen_frames=%d "
            "tree_peak_mib=%.0f\n",
            width, height, mode, run, pauseMs, dialog.HtmlCtrl().zoomFactor(), dialog.HtmlCtrl().width(),
            dialog.HtmlCtrl().height(), dialog.Virtual() != nullptr ? 1 : 0,
            dialog.Virtual() != nullptr && dialog.Virtual()->PaintsCells() ? 1 : 0,
            static_cast<long long>(decodedMs), static_cast<long long>(shownMs), qPrintable(Joined(zoomMs)),
            qPrintable(Joined(scrollMs)), qPrintable(Joined(stepMs)), window.width(), window.height(), unseen,
            double(peakKiB) / 1024.0);
        std::fflush(stdout);
    }
    return finish(0);
}
