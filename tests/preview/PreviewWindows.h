#pragma once
// What the preview tests share: a noisy picture, a shown preview window of a fixed size, and
// comparing what two windows show.
#include "CHtmlCtrl.h"
#include "CReViewDlg.h"
#include "EventWait.h"
#include "PageScript.h"
#include "PreviewCommand.h"
#include "PreviewPicture.h"
#include "VirtualPage.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>
#include <limits>
#include <memory>

namespace PreviewTesting {

constexpr int WaitMs = 60000;

// Noise over gradients: every element differs from its neighbours, so a shifted row or column shows.
inline QImage Noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 state = 2463534242u;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            image.setPixel(x, y, qRgb(x * 255 / width, int(state & 0xff), y * 255 / height));
        }
    }
    return image;
}

// A shown preview window of a fixed size with the picture, whole or virtualised.
struct Preview
{
    std::unique_ptr<CReViewDlg> dialog;

    Preview(const std::shared_ptr<const PreviewPicture> &picture, bool virtualised)
        : Preview(PreviewCommand::Content(picture), virtualised)
    {
    }
    // Waits until the content is shown unless told not to: another window's page can then be
    // loaded meanwhile, and WaitShown() waits later.
    Preview(const PreviewContent &content, bool virtualised, bool wait = true)
        : dialog(std::make_unique<CReViewDlg>(nullptr))
    {
        dialog->SetWholePageLimit(virtualised ? 0 : std::numeric_limits<qint64>::max());
        dialog->resize(560, 420);
        dialog->SetContent(content);
        dialog->show();
        if (wait)
            WaitShown();
    }
    bool WaitShown()
    {
        if (QTest::qWaitForWindowExposed(dialog.get()) &&
            WaitUntil([this] { return dialog->IsContentShown(); }, WaitMs))
            return true;
        qWarning("the preview did not show");
        return false;
    }
    CHtmlCtrl &View() { return dialog->HtmlCtrl(); }
    QWebEnginePage *Page() { return View().page(); }
    // Scrolls to a share (0 to 1) of the scroll range; returns the position, the range
    // and the size of the page's own area.
    QVariantList ScrollTo(double shareX, double shareY)
    {
        return Evaluate(Page(), QStringLiteral("(function(){var e=document.scrollingElement;"
                                               "scrollTo(Math.round((e.scrollWidth-innerWidth)*%1),"
                                               "Math.round((e.scrollHeight-innerHeight)*%2));"
                                               "return [scrollX,scrollY,e.scrollWidth,e.scrollHeight,"
                                               "e.clientWidth,e.clientHeight];})()")
                                    .arg(shareX)
                                    .arg(shareY))
            .toList();
    }
    // Scrolls to a place in CSS pixels; returns what ScrollTo() does.
    QVariantList ScrollToPoint(const QPointF &at)
    {
        return Evaluate(Page(), QStringLiteral("(function(){var e=document.scrollingElement;scrollTo(%1,%2);"
                                               "return [scrollX,scrollY,e.scrollWidth,e.scrollHeight,"
                                               "e.clientWidth,e.clientHeight];})()")
                                    .arg(at.x())
                                    .arg(at.y()))
            .toList();
    }
    // Where the page says its view is and how large (which the zoom changes), in CSS pixels.
    QVariantList PageView()
    {
        return Evaluate(Page(), QStringLiteral("[scrollX,scrollY,innerWidth,innerHeight]")).toList();
    }
    // Whether the virtualised page knows of the position a ScrollTo() answered (it asks the page
    // after each frame); a whole page is there once it answers.
    bool ReachedPosition(const QVariantList &at)
    {
        const QPointF wanted(at.value(0).toDouble(), at.value(1).toDouble());
        VirtualPage *page = dialog->Virtual();
        return page == nullptr || WaitUntil([&] { return page->ScrollPosition() == wanted; }, WaitMs);
    }
    // The page's own area, without the scroll bars (whose track the engine paints as it likes).
    QImage Shot() { return View().grab(client).toImage().convertToFormat(QImage::Format_RGB32); }
    QRect client;
};

// The view's picture once it has stopped changing.
inline QImage SettledShot(Preview &preview)
{
    QImage last = preview.Shot();
    for (int i = 0; i < 100; ++i) {
        Pause(100);
        const QImage next = preview.Shot();
        if (next == last && i >= 3)
            return next;
        last = next;
    }
    return last;
}

inline QString Describe(const QVariantList &values)
{
    QStringList out;
    for (const QVariant &value : values)
        out << value.toString();
    return out.join(QStringLiteral(", "));
}

inline QString SaveForInspection(const QImage &image, const QString &name)
{
    const QString path = QDir::temp().filePath(name);
    image.save(path);
    return path;
}

// Empty once the view shows the expected picture (painting may still be under way); otherwise,
// after a while, where both pictures were saved.
inline QString Differs(Preview &preview, const QImage &expected)
{
    QImage actual;
    const bool same = WaitUntil(
        [&] {
            actual = preview.Shot();
            return actual == expected;
        },
        WaitMs);
    if (same)
        return QString();
    return QStringLiteral("compare %1 with %2")
        .arg(SaveForInspection(actual, QStringLiteral("virtual.png")),
             SaveForInspection(expected, QStringLiteral("whole.png")));
}

// The noisy picture the preview tests show, saved once in a folder of its own: larger than the
// view in both directions in every mode.
struct NoisePicture
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("noise.png"));
    QSize size;

    explicit NoisePicture(QSize pictureSize = QSize(400, 300)) : size(pictureSize) {}

    bool Save() { return dir.isValid() && Noise(size.width(), size.height()).save(path); }
};

// The picture decoded for the preview with the given settings.
inline std::shared_ptr<const PreviewPicture>
Decoded(const QString &path, int mode, const QString &fill = QStringLiteral("0"), int fontSize = 10)
{
    auto picture = std::make_shared<PreviewPicture>(ConversionSettings(mode, fill, fontSize));
    if (!picture->Open(path))
        qWarning("cannot decode the test picture");
    return picture;
}
} // namespace PreviewTesting
