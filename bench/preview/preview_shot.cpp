// Shows the preview of a generated picture the way the Preview button does and saves a
// screenshot of the window once the converted picture is on screen (for the documentation).
//
//   xvfb-run -a -s "-screen 0 1280x900x24" preview_shot OUT.png [MODE]

#include "CHtmlCtrl.h"
#include "CReViewDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <unistd.h>

namespace {
// A small landscape: sky, sun, two hills and a lake.
QImage Landscape()
{
    QImage image(96, 64, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 40);
    sky.setColorAt(0, QColor(20, 60, 160));
    sky.setColorAt(1, QColor(250, 170, 90));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 230, 80));
    painter.drawEllipse(QPointF(66, 24), 9, 9);
    painter.setBrush(QColor(40, 110, 50));
    painter.drawEllipse(QPointF(20, 58), 40, 22);
    painter.setBrush(QColor(70, 140, 60));
    painter.drawEllipse(QPointF(80, 62), 36, 18);
    painter.setBrush(QColor(40, 120, 190));
    painter.drawRect(0, 52, 96, 12);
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
    CHtmlCtrl::RegisterSchemes();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: preview_shot OUT.png [MODE]\n");
        return 2;
    }
    const int mode = args.value(2, QStringLiteral("0")).toInt();

    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("landscape.png"));
    QByteArray html;
    if (!Landscape().scaled(84, 56, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(picture) ||
        !CReViewDlg::ConvertForPreview(picture, mode, QStringLiteral("0"), 10, html)) {
        std::fprintf(stderr, "conversion failed\n");
        return 1;
    }
    CReViewDlg dialog(nullptr);
    dialog.SetHtmlText(std::move(html));
    QSignalSpy shown(&dialog.HtmlCtrl(), &CHtmlCtrl::fragmentShown);
    dialog.show();
    if (!shown.wait(60000)) {
        std::fprintf(stderr, "the preview did not load\n");
        return 1;
    }
    QImage shot;
    QElapsedTimer timer;
    timer.start();
    do {
        QTest::qWait(100);
        const QRect frame = dialog.frameGeometry();
        shot = dialog.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    } while (!ShowsPicture(shot.copy(dialog.HtmlCtrl().geometry())) && timer.elapsed() < 30000);
    if (!shot.save(args.at(1))) {
        std::fprintf(stderr, "cannot save %s\n", qPrintable(args.at(1)));
        return 1;
    }
    return 0;
}
