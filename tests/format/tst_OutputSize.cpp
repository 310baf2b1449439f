/*
 * Checks, row by row, how OutputSize turns a picture's size and the asked width, height, fit box,
 * cell aspect and upscale flag into an output size in elements. Each row of rules_data sets the
 * fields of a fresh OutputSize and compares For(picture) with the expected size. terminalLines
 * does the same in Txt mode, with rowsPerLine and modeAspect also set, always on a 400 x 300
 * picture. Together the rows fix these rules: one side given keeps the picture's shape, two sides
 * stretch it, and a fit box is met by its tighter side. Sides also stay within the picture unless
 * upscale is set, and always within MaxSide.
 */
#include "OutputMode.h"
#include "OutputSize.h"

#include <QTest>

class TestOutputSize : public QObject
{
    Q_OBJECT

private slots:
    void rules_data();
    void rules();
    void terminalLines_data();
    void terminalLines();
};

void TestOutputSize::rules_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QSize>("fit");
    QTest::addColumn<double>("cellAspect"); // 0: the mode's
    QTest::addColumn<bool>("upscale");
    QTest::addColumn<QSize>("expected");

    // A 4:3 picture, so a width of 200 keeps the shape at a height of 150 before any cell aspect
    // is applied.
    const QSize photo(4000, 3000);
    const QSize none;
    // clang-format off
    QTest::newRow("nothing asked, html")      << photo << int(HtmlText)  << 0 << 0 << none << 0.0 << false << photo;
    QTest::newRow("nothing asked, txt")       << photo << int(Txt)       << 0 << 0 << none << 0.0 << false << photo;
    QTest::newRow("width, html")              << photo << int(HtmlText)  << 200 << 0 << none << 0.0 << false << QSize(200, 150);
    QTest::newRow("width, table")             << photo << int(HtmlTable) << 200 << 0 << none << 0.0 << false << QSize(200, 150);
    // Txt's own cell aspect halves the rows: 200 wide gives 3000 * 200 / 4000 = 150, and 150 * 0.5
    // = 75.
    QTest::newRow("width, txt halves rows")   << photo << int(Txt)       << 200 << 0 << none << 0.0 << false << QSize(200, 75);
    QTest::newRow("height, html")             << photo << int(HtmlText)  << 0 << 150 << none << 0.0 << false << QSize(200, 150);
    QTest::newRow("height, txt")              << photo << int(Txt)       << 0 << 75 << none << 0.0 << false << QSize(200, 75);
    QTest::newRow("both: stretched")          << photo << int(HtmlText)  << 100 << 100 << none << 0.0 << false << QSize(100, 100);
    QTest::newRow("both, txt: no aspect")     << photo << int(Txt)       << 100 << 100 << none << 0.0 << false << QSize(100, 100);
    // 200 wide would need 150 rows, more than the box's 100, so the height decides: 4000 * 100 /
    // 3000 = 133.3, kept as 133.
    QTest::newRow("fit, height limits")       << photo << int(HtmlText)  << 0 << 0 << QSize(200, 100) << 0.0 << false << QSize(133, 100);
    QTest::newRow("fit, width limits")        << photo << int(HtmlText)  << 0 << 0 << QSize(200, 200) << 0.0 << false << QSize(200, 150);
    QTest::newRow("fit, txt")                 << photo << int(Txt)       << 0 << 0 << QSize(200, 100) << 0.0 << false << QSize(200, 75);
    // The height is multiplied by the cell aspect: 150 * 2 = 300.
    QTest::newRow("cell aspect 2, width")     << photo << int(HtmlText)  << 200 << 0 << none << 2.0 << false << QSize(200, 300);
    QTest::newRow("cell aspect alone")        << photo << int(HtmlText)  << 0 << 0 << none << 0.5 << false << QSize(4000, 1500);
    QTest::newRow("cell aspect 1 for txt")    << photo << int(Txt)       << 200 << 0 << none << 1.0 << false << QSize(200, 150);
    QTest::newRow("never upscaled: width")    << photo << int(HtmlText)  << 8000 << 0 << none << 0.0 << false << photo;
    // The natural Txt height is 3000 * 0.5 = 1500, so an asked height of 3000 rows is held to it.
    QTest::newRow("never upscaled: height")   << photo << int(Txt)       << 0 << 3000 << none << 0.0 << false << QSize(4000, 1500);
    // Each side is clamped on its own: 5000 falls to 4000 while 100 stands.
    QTest::newRow("never upscaled: both")     << photo << int(HtmlText)  << 5000 << 100 << none << 0.0 << false << QSize(4000, 100);
    QTest::newRow("never upscaled: fit")      << photo << int(HtmlText)  << 0 << 0 << QSize(9000, 9000) << 0.0 << false << photo;
    QTest::newRow("upscale: width")           << photo << int(HtmlText)  << 8000 << 0 << none << 0.0 << true << QSize(8000, 6000);
    QTest::newRow("upscale: both")            << photo << int(HtmlText)  << 5000 << 100 << none << 0.0 << true << QSize(5000, 100);
    QTest::newRow("upscale: fit")             << QSize(40, 30) << int(HtmlText) << 0 << 0 << QSize(400, 400) << 0.0 << true << QSize(400, 300);
    // One column of a 10 x 1000 picture gives 1000 / 10 = 100 rows.
    QTest::newRow("tall picture, one column") << QSize(10, 1000) << int(HtmlText) << 1 << 0 << none << 0.0 << false << QSize(1, 100);
    // 10 * 10 / 1000 * 0.5 = 0.05 rows, which is raised to 1.
    QTest::newRow("rows never below one")     << QSize(1000, 10) << int(Txt) << 10 << 0 << none << 0.0 << false << QSize(10, 1);
    // One column gives 10,000,000 rows under upscale; only that side is cut to MaxSide, and the
    // width stays 1000.
    QTest::newRow("upscale: never above the largest side") << QSize(1, 10000) << int(HtmlText) << 1000 << 0 << none << 0.0 << true << QSize(1000, OutputSize::MaxSide);
    // clang-format on
}

void TestOutputSize::rules()
{
    QFETCH(QSize, picture);
    QFETCH(int, mode);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QSize, fit);
    QFETCH(double, cellAspect);
    QFETCH(bool, upscale);
    QFETCH(QSize, expected);

    // A fresh OutputSize per row, so fields a row does not set, such as rowsPerLine and
    // modeAspect, keep the values OutputSize starts with.
    OutputSize size;
    size.mode = mode;
    size.width = width;
    size.height = height;
    size.fit = fit;
    size.cellAspect = cellAspect;
    size.upscale = upscale;
    QCOMPARE(size.For(picture), expected);
}

// Terminal mode: heights and fit boxes count lines of rowsPerLine element rows each, and the
// mode's own cell aspect stands in for OutputMode's.
void TestOutputSize::terminalLines_data()
{
    QTest::addColumn<int>("rowsPerLine");
    QTest::addColumn<double>("modeAspect");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QSize>("fit");
    QTest::addColumn<QSize>("expected"); // elements: pixels each way

    const QSize none;
    // Half blocks: square pixels, two rows to a line.
    QTest::newRow("half, width") << 2 << 1.0 << 100 << 0 << none << QSize(100, 75);
    // 30 lines of 2 rows are 60 rows, and 400 * 60 / 300 = 80 columns.
    QTest::newRow("half, 30 lines") << 2 << 1.0 << 0 << 30 << none << QSize(80, 60);
    // 80 columns would need 60 rows, more than the 48 rows of 24 lines, so 48 rows decide: 400 *
    // 48 / 300 = 64 columns.
    QTest::newRow("half, fit 80x24 lines") << 2 << 1.0 << 0 << 0 << QSize(80, 24) << QSize(64, 48);
    QTest::newRow("half, stretched") << 2 << 1.0 << 100 << 10 << none << QSize(100, 20);
    // Fill and ramp: characters twice as tall as wide, one row a line.
    QTest::newRow("ramp, width") << 1 << 0.5 << 100 << 0 << none << QSize(100, 38);
    // 24 rows at aspect 0.5 stand for 48 square rows, so 400 * 48 / 300 = 64 columns, within the
    // box's 80.
    QTest::newRow("ramp, fit") << 1 << 0.5 << 0 << 0 << QSize(80, 24) << QSize(64, 24);
    // A wide fill character: two columns, about square.
    QTest::newRow("wide fill, fit") << 1 << 1.0 << 0 << 0 << QSize(40, 24) << QSize(32, 24);
}

void TestOutputSize::terminalLines()
{
    QFETCH(int, rowsPerLine);
    QFETCH(double, modeAspect);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QSize, fit);
    QFETCH(QSize, expected);

    OutputSize size;
    size.mode = Txt;
    size.rowsPerLine = rowsPerLine;
    size.modeAspect = modeAspect;
    size.width = width;
    size.height = height;
    size.fit = fit;
    // The same 400 x 300 picture in every row, so the expected sizes differ only by the settings.
    QCOMPARE(size.For(QSize(400, 300)), expected);
}

QTEST_GUILESS_MAIN(TestOutputSize)
#include "tst_OutputSize.moc"
