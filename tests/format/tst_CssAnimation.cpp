// Every frame of an animation written as html or table: a browser plays the frames with the CSS
// alone, each at its turn, with the file's delays and loop count, read from the page at set times
// through the animations' own clocks (Web Animations), and seen in its pixels at two of them.
#include "CPictureConverter.h"
#include "ConversionSettings.h"
#include "CssAnimation.h"
#include "EventWait.h"
#include "GifFiles.h"
#include "PageScript.h"
#include "PageWrapper.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

namespace {

constexpr int WaitMs = 60000;

GifFiles::Frame Solid(int width, int height, GifPixelType index, int delay)
{
    GifFiles::Frame frame;
    frame.width = width;
    frame.height = height;
    frame.indexes.assign(size_t(width * height), index);
    frame.delay = delay;
    return frame;
}

// 6 x 4: red for 0.5 s, green for 0.2 s, blue for 0.1 s (a delay of 0 is shown so), twice.
QByteArray Animation()
{
    GifFiles::Picture picture{6, 4, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
                              0, 1, {Solid(6, 4, 1, 50), Solid(6, 4, 2, 20), Solid(6, 4, 3, 0)}};
    return GifFiles::Make(picture);
}

// Pixels of the shot in each of red, green and blue.
QList<int> Counts(const QImage &shot)
{
    QList<int> counts{0, 0, 0};
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            if (pixel == qRgb(255, 0, 0))
                ++counts[0];
            else if (pixel == qRgb(0, 255, 0))
                ++counts[1];
            else if (pixel == qRgb(0, 0, 255))
                ++counts[2];
        }
    }
    return counts;
}

} // namespace

class TestCssAnimation : public QObject
{
    Q_OBJECT

public:
    static void initMain() { qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1"); }

private slots:
    void initTestCase();
    void text();
    void playsInTheBrowser_data();
    void playsInTheBrowser();

private:
    QTemporaryDir m_dir;
    QString m_picture;
};

void TestCssAnimation::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_picture = m_dir.filePath(QStringLiteral("anim.gif"));
    QFile file(m_picture);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray gif = Animation();
    QVERIFY(!gif.isEmpty());
    QCOMPARE(file.write(gif), gif.size());
}

// The edges of each frame's showing, and the bytes counted beforehand.
void TestCssAnimation::text()
{
    const CssAnimation animation({500, 200, 100}, 0);
    QCOMPARE(animation.DurationMs(), 800);
    const QByteArray before = animation.Before("\n");
    QVERIFY(before.contains("animation-duration: 800ms; animation-iteration-count: infinite;"));
    QVERIFY(before.contains(
        "@keyframes tavoline-frame0 { 0% { visibility: visible; } 62.5% { visibility: hidden; } "
        "100% { visibility: hidden; } }\n"));
    QVERIFY(before.contains(
        "@keyframes tavoline-frame1 { 0% { visibility: hidden; } 62.5% { visibility: visible; } "
        "87.5% { visibility: hidden; } 100% { visibility: hidden; } }\n"));
    QVERIFY(before.contains(
        "@keyframes tavoline-frame2 { 0% { visibility: hidden; } 87.5% { visibility: visible; } "
        "100% { visibility: visible; } }\n"));
    QVERIFY(before.contains("@media (prefers-reduced-motion: reduce)"));
    QCOMPARE(CssAnimation({100}, 3).Before("\n").count("@keyframes"), 1);
    QVERIFY(CssAnimation({100}, 3).Before("\n").contains("animation-iteration-count: 3;"));
    const QByteArray crlf = "\r\n";
    qint64 expected = animation.Before(crlf).size() + animation.After(crlf).size();
    for (int i = 0; i < 3; ++i)
        expected += animation.FrameBefore(i, crlf).size() + 7 + animation.FrameAfter(crlf).size();
    QCOMPARE(animation.Bytes(7, crlf), expected);
}

void TestCssAnimation::playsInTheBrowser_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("html") << int(HtmlText);
    QTest::newRow("table") << int(HtmlTable);
}

void TestCssAnimation::playsInTheBrowser()
{
    QFETCH(int, mode);
    CPictureConverter converter;
    // A full block fills its cell, so each frame shows in its colour's pixels.
    ConversionSettings(mode, QStringLiteral("█"), 20).ApplyTo(converter);
    converter.SetFrames(CPictureConverter::AllFrames);
    converter.SetPage(PageWrapper(QStringLiteral("anim.gif"), PageWrapper::DefaultBackground()));
    const QString page = m_dir.filePath(QStringLiteral("anim.gif.html"));
    QCOMPARE(converter.ConvertToFile(m_picture, page), 1);

    QWebEngineProfile profile;
    QWebEngineView browser;
    browser.setPage(new QWebEnginePage(&profile, &browser));
    browser.resize(400, 300);
    browser.show();
    QSignalSpy loaded(&browser, &QWebEngineView::loadFinished);
    browser.load(QUrl::fromLocalFile(page));
    QVERIFY(loaded.wait(WaitMs));
    QVERIFY(loaded.first().first().toBool());

    // The frames' animations as the browser made them from the CSS.
    const QVariantList timing =
        Evaluate(browser.page(),
                 QStringLiteral("document.getAnimations().map(a => [a.animationName, "
                                "a.effect.getTiming().duration, a.effect.getTiming().iterations])"))
            .toList();
    QCOMPARE(timing.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(timing.at(i).toList(), (QVariantList{QStringLiteral("tavoline-frame%1").arg(i), 800, 2}));
    // The reduced-motion rule is one the browser took.
    QCOMPARE(Evaluate(browser.page(),
                      QStringLiteral(
                          "[...document.styleSheets].flatMap(s => [...s.cssRules]).filter(r => r.media && "
                          "r.media.mediaText === '(prefers-reduced-motion: reduce)')"
                          ".map(r => r.cssRules[0].style.animationName)"))
                 .toList(),
             QVariantList{QStringLiteral("none")});

    // Which frames show at a time of the animations' clocks: each at its turn, the first again in
    // the second showing, the last one kept after the end.
    const QString shownAt =
        QStringLiteral("(t => { for (const a of document.getAnimations()) { a.pause(); a.currentTime = t; }"
                       "  return [...document.querySelectorAll('.tavoline-frames > div')]"
                       "    .map(f => getComputedStyle(f).visibility === 'visible' ? 1 : 0); })(%1)");
    const QList<QPair<int, QVariantList>> expected{
        {0, {1, 0, 0}},   {499, {1, 0, 0}}, {501, {0, 1, 0}},  {699, {0, 1, 0}},  {701, {0, 0, 1}},
        {799, {0, 0, 1}}, {801, {1, 0, 0}}, {1350, {0, 1, 0}}, {1550, {0, 0, 1}}, {5000, {0, 0, 1}}};
    for (const auto &[time, shown] : expected)
        QCOMPARE(Evaluate(browser.page(), shownAt.arg(time)).toList(), shown);

    // The pixels at two times: all red, then all green, as many of them.
    const auto shotAt = [&](int time, int colour) {
        Evaluate(browser.page(), shownAt.arg(time));
        // Painted once the browser has drawn a frame at the new time.
        QList<int> counts;
        WaitUntil(
            [&] {
                counts = Counts(browser.grab().toImage().convertToFormat(QImage::Format_RGB32));
                return counts[colour] > 0 && counts[0] + counts[1] + counts[2] == counts[colour];
            },
            WaitMs);
        return counts;
    };
    const QList<int> red = shotAt(250, 0);
    QVERIFY2(red[0] > 0 && red[1] == 0 && red[2] == 0,
             qPrintable(QStringLiteral("%1 %2 %3").arg(red[0]).arg(red[1]).arg(red[2])));
    const QList<int> green = shotAt(600, 1);
    QVERIFY2(green[0] == 0 && green[1] == red[0] && green[2] == 0,
             qPrintable(QStringLiteral("%1 %2 %3").arg(green[0]).arg(green[1]).arg(green[2])));
}

QTEST_MAIN(TestCssAnimation)
#include "tst_CssAnimation.moc"
