// Shows a picture in the preview the way the Preview button does and saves a screenshot of the
// window once the picture is on screen (for the documentation). Without PICTURE it is a photo-sized
// landscape (4000 x 3000) drawn here, one element per pixel, shown where the sun meets the sky; with
// PICTURE and an output WIDTH, the whole converted picture, the window sized to show it at 100 %.
//
//   xvfb-run -a -s "-screen 0 1280x900x24" preview_shot OUT.png [MODE [PICTURE WIDTH]]

#include "CHtmlCtrl.h"
#include "CReViewDlg.h"
#include "PreviewCommand.h"
#include "PreviewPicture.h"
#include "QtGuiReaders.h"
#include "VirtualPage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineScript>
#include <cstdio>
#include <unistd.h>

namespace {
// A landscape at photo size: sky, sun, two hills and a lake.
QImage Landscape()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.scale(4000.0 / 96.0, 3000.0 / 64.0);
    QLinearGradient sky(0, 0, 0, 40);
    sky.setColorAt(0, QColor(20, 60, 160));
    sky.setColorAt(1, QColor(250, 170, 90));
    painter.fillRect(QRectF(0, 0, 96, 64), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 230, 80));
    painter.drawEllipse(QPointF(66, 24), 9, 9);
    painter.setBrush(QColor(40, 110, 50));
    painter.drawEllipse(QPointF(20, 58), 40, 22);
    painter.setBrush(QColor(70, 140, 60));
    painter.drawEllipse(QPointF(80, 62), 36, 18);
    painter.setBrush(QColor(40, 120, 190));
    painter.drawRect(QRectF(0, 52, 96, 12));
    return image;
}

// True once the view shows something other than a plain background.
bool ShowsPicture(const QImage &shot)
{
    const QRgb first = shot.pixel(shot.width() / 2, shot.height() / 2);
    for (int y = 0; y < shot.height(); y += 4)
        for (int x = 0; x < shot.width(); x += 4)
            if (shot.pixel(x, y) != first)
                return true;
    return false;
}
} // namespace

int main(int argc, char **argv)
{
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Under Xvfb the engine's GPU process fails and nothing is painted; software drawing works.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    CHtmlCtrl::RegisterSchemes();
    QtGuiReaders::Register();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: preview_shot OUT.png [MODE]\n");
        return 2;
    }
    const int mode = args.value(2, QStringLiteral("0")).toInt();
    const QString given = args.value(3);
    ConversionSettings settings(mode, QStringLiteral("0"), 10);
    settings.outputWidth = args.value(4, QStringLiteral("0")).toInt();

    QTemporaryDir dir;
    QString path = given;
    if (given.isEmpty()) {
        path = dir.filePath(QStringLiteral("landscape.jpg"));
        if (!Landscape().save(path, "JPEG", 90)) {
            std::fprintf(stderr, "cannot make the picture\n");
            return 1;
        }
    }
    auto picture = std::make_shared<PreviewPicture>(settings);
    if (!picture->Open(path)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 1;
    }
    CReViewDlg dialog(nullptr);
    dialog.SetContent(PreviewCommand::Content(picture));
    dialog.show();
    if (!QTest::qWaitFor([&] { return dialog.IsContentShown(); }, 60000)) {
        std::fprintf(stderr, "the preview did not show\n");
        return 1;
    }
    if (given.isEmpty()) {
        // Where the sky meets the sun, at 100 %: one character for each pixel of a 4000 x 3000 picture.
        dialog.HtmlCtrl().page()->runJavaScript(QStringLiteral("scrollTo(15020, 5450)"),
                                                QWebEngineScript::ApplicationWorld);
        // Once the rows of that place are in the page and painted.
        VirtualPage *page = dialog.Virtual();
        const bool scrolled =
            QTest::qWaitFor([&] { return dialog.HtmlCtrl().page()->scrollPosition().y() > 0; }, 30000) &&
            QTest::qWaitFor([&] { return page == nullptr || !page->IsPending(); }, 60000);
        if (!scrolled)
            std::fprintf(stderr, "the preview did not scroll\n");
    } else {
        // The window fits the whole page, within the screen.
        QSize content;
        dialog.HtmlCtrl().page()->runJavaScript(
            QStringLiteral("[Math.ceil(document.body.firstElementChild.getBoundingClientRect().right) + 8, "
                           "Math.ceil(document.body.firstElementChild.getBoundingClientRect().bottom) + 8]"),
            QWebEngineScript::ApplicationWorld, [&content](const QVariant &size) {
                const QVariantList sides = size.toList();
                content = QSize(sides.value(0).toInt(), sides.value(1).toInt());
            });
        if (!QTest::qWaitFor([&] { return !content.isEmpty(); }, 30000)) {
            std::fprintf(stderr, "cannot measure the page\n");
            return 1;
        }
        const QSize extra = dialog.size() - dialog.HtmlCtrl().size();
        const QSize wanted = (content + extra + QSize(4, 4))
                                 .boundedTo(dialog.screen()->availableGeometry().size() - QSize(40, 60));
        dialog.resize(wanted);
        // The view's new part is painted once the window is shown again.
        dialog.hide();
        QTest::qWait(300);
        dialog.show();
        QTest::qWait(1000);
    }
    // Until the picture shows and two grabs in a row agree (the painting has finished).
    QImage shot;
    QImage previous;
    QElapsedTimer timer;
    timer.start();
    do {
        previous = shot;
        QTest::qWait(500);
        const QRect frame = dialog.frameGeometry();
        shot = dialog.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    } while ((!ShowsPicture(shot.copy(dialog.HtmlCtrl().geometry().adjusted(0, 0, -40, -40))) ||
              shot != previous) &&
             timer.elapsed() < 30000);
    if (!shot.save(args.at(1))) {
        std::fprintf(stderr, "cannot save %s\n", qPrintable(args.at(1)));
        return 1;
    }
    return 0;
}
