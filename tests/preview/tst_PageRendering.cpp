// A complete page written with --page looks in the web engine exactly like its fragment in the
// preview: the same pixels, in every mode, font size and fill.
#include "CHtmlCtrl.h"
#include "CPictureConverter.h"
#include "ConversionSettings.h"
#include "EventWait.h"
#include "PageScript.h"
#include "PageWrapper.h"
#include "WebEngineStart.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>
#include <memory>

namespace {
constexpr int WaitMs = 60000;
const QSize ViewSize(420, 320);

// Every pixel differs from its neighbours, so rows or columns out of place show.
QImage Noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, (x * 37 + y * 101) & 255, y * 255 / height));
    return image;
}

// The view's picture once it has stopped changing.
QImage SettledShot(QWidget &view)
{
    QImage last = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int i = 0; i < 100; ++i) {
        Pause(100);
        const QImage next = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (next == last && i >= 3)
            return next;
        last = next;
    }
    return last;
}

// Rows of the shot that hold anything but the white page.
int PaintedRows(const QImage &shot)
{
    int rows = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (shot.pixel(x, y) != qRgb(255, 255, 255)) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}
} // namespace

class TestPageRendering : public QObject
{
    Q_OBJECT

public:
    static void initMain() { StartWebEngineTest(); }

private slots:
    void initTestCase();
    void pageLooksLikeFragment_data();
    void pageLooksLikeFragment();
    void rowsNeverWrap_data();
    void rowsNeverWrap();

private:
    QTemporaryDir m_dir;
    QString m_picture;
};

void TestPageRendering::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_picture = m_dir.filePath(QStringLiteral("noise.png"));
    QVERIFY(Noise(24, 16).save(m_picture));
}

void TestPageRendering::pageLooksLikeFragment_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("fill");
    QTest::addColumn<int>("fontSize");
    QTest::newRow("html, one-byte fill, 10 px") << int(HtmlText) << QStringLiteral("0") << 10;
    QTest::newRow("html, one-byte fill, 17 px") << int(HtmlText) << QStringLiteral("#") << 17;
    QTest::newRow("html, two-byte fill, 10 px") << int(HtmlText) << QStringLiteral("中") << 10;
    QTest::newRow("html, two-byte fill, 6 px") << int(HtmlText) << QStringLiteral("é") << 6;
    QTest::newRow("table") << int(HtmlTable) << QStringLiteral("0") << 10;
}

void TestPageRendering::pageLooksLikeFragment()
{
    QFETCH(int, mode);
    QFETCH(QString, fill);
    QFETCH(int, fontSize);
    const ConversionSettings settings(mode, fill, fontSize);

    // The fragment as the preview shows it.
    CPictureConverter fragmentConverter(m_picture);
    settings.ApplyTo(fragmentConverter);
    QByteArray fragment;
    QCOMPARE(fragmentConverter.ConvertToString(fragment), 1);
    CHtmlCtrl preview;
    preview.resize(ViewSize);
    preview.show();
    QSignalSpy shown(&preview, &CHtmlCtrl::fragmentShown);
    preview.LoadBlank(1);
    preview.ShowHtmlFragment(fragment);
    QVERIFY(shown.wait(WaitMs));

    // The page file as a browser opens it.
    CPictureConverter pageConverter;
    settings.ApplyTo(pageConverter);
    pageConverter.SetPage(PageWrapper(QStringLiteral("noise.png"), PageWrapper::DefaultBackground()));
    const QString page = m_dir.filePath(QStringLiteral("noise.png.html"));
    QCOMPARE(pageConverter.ConvertToFile(m_picture, page), 1);
    // Off the record, so nothing is written to disk; made first, so it outlives the view's page.
    QWebEngineProfile profile;
    QWebEngineView browser;
    browser.setPage(new QWebEnginePage(&profile, &browser));
    browser.resize(ViewSize);
    browser.show();
    QSignalSpy loaded(&browser, &QWebEngineView::loadFinished);
    browser.load(QUrl::fromLocalFile(page));
    QVERIFY(loaded.wait(WaitMs));
    QVERIFY(loaded.first().first().toBool());

    const QImage expected = SettledShot(preview);
    const QImage actual = SettledShot(browser);
    // The picture is there at all, and small enough to be seen whole.
    QVERIFY(PaintedRows(expected) >= 16);
    QVERIFY(PaintedRows(expected) < ViewSize.height() - 20);
    if (actual != expected) {
        expected.save(m_dir.filePath(QStringLiteral("fragment.png")));
        actual.save(m_dir.filePath(QStringLiteral("page.png")));
        m_dir.setAutoRemove(false);
        QFAIL(qPrintable(QStringLiteral("the page differs from the fragment (%1 rows painted against %2); "
                                        "see fragment.png and page.png in %3")
                             .arg(PaintedRows(actual))
                             .arg(PaintedRows(expected))
                             .arg(m_dir.path())));
    }
}

void TestPageRendering::rowsNeverWrap_data()
{
    QTest::addColumn<QString>("fill");
    QTest::addColumn<bool>("preview");
    // A browser may break a run of CJK characters between any two; a run of digits it never breaks.
    QTest::newRow("page, CJK fill") << QStringLiteral("中") << false;
    QTest::newRow("page, ASCII fill") << QStringLiteral("0") << false;
    QTest::newRow("preview, CJK fill") << QStringLiteral("中") << true;
    QTest::newRow("preview, ASCII fill") << QStringLiteral("0") << true;
}

// A row far wider than the window stays one line, in a page written with --page and in the preview
// of the bare fragment: its first and last characters are laid out on the same line, and the page
// is as wide as the row.
void TestPageRendering::rowsNeverWrap()
{
    QFETCH(QString, fill);
    QFETCH(bool, preview);
    const QString picture = m_dir.filePath(QStringLiteral("wide.png"));
    QVERIFY(Noise(150, 3).save(picture));
    const ConversionSettings settings(HtmlText, fill, 10);

    // Off the record, so nothing is written to disk; made first, so it outlives the view's page.
    QWebEngineProfile profile;
    QWebEngineView browser;
    CHtmlCtrl ctrl;
    QWebEngineView &view = preview ? static_cast<QWebEngineView &>(ctrl) : browser;
    view.resize(ViewSize); // far narrower than 150 characters of 10 px
    view.show();
    if (preview) {
        CPictureConverter converter(picture);
        settings.ApplyTo(converter);
        QByteArray fragment;
        QCOMPARE(converter.ConvertToString(fragment), 1);
        QSignalSpy shown(&ctrl, &CHtmlCtrl::fragmentShown);
        ctrl.LoadBlank(1);
        ctrl.ShowHtmlFragment(fragment);
        QVERIFY(shown.wait(WaitMs));
    } else {
        CPictureConverter converter;
        settings.ApplyTo(converter);
        converter.SetPage(PageWrapper(QStringLiteral("wide.png"), PageWrapper::DefaultBackground()));
        const QString page = m_dir.filePath(QStringLiteral("wide.png.html"));
        QCOMPARE(converter.ConvertToFile(picture, page), 1);
        browser.setPage(new QWebEnginePage(&profile, &browser));
        QSignalSpy loaded(&browser, &QWebEngineView::loadFinished);
        browser.load(QUrl::fromLocalFile(page));
        QVERIFY(loaded.wait(WaitMs));
        QVERIFY(loaded.first().first().toBool());
    }

    // Each row's characters, as the browser placed them: the tops of its first and last, and its
    // right edge.
    const QVariantList rows =
        Evaluate(view.page(), QStringLiteral("(() => {"
                                             "  const cells = [...document.querySelectorAll('font font')];"
                                             "  const rows = [];"
                                             "  for (let r = 0; r < 3; ++r) {"
                                             "    const first = cells[r * 150].getBoundingClientRect();"
                                             "    const last = cells[r * 150 + 149].getBoundingClientRect();"
                                             "    rows.push([first.top, last.top, last.right]);"
                                             "  }"
                                             "  return rows;"
                                             "})()"))
            .toList();
    QCOMPARE(rows.size(), qsizetype(3));
    double previousTop = -1;
    for (const QVariant &row : rows) {
        const QVariantList place = row.toList();
        QCOMPARE(place.size(), qsizetype(3));
        QCOMPARE(place.at(1).toDouble(), place.at(0).toDouble()); // one line
        QVERIFY(place.at(0).toDouble() > previousTop);            // below the row before
        QVERIFY2(place.at(2).toDouble() > ViewSize.width(), qPrintable(place.at(2).toString()));
        previousTop = place.at(0).toDouble();
    }
}

QTEST_MAIN(TestPageRendering)

#include "tst_PageRendering.moc"
