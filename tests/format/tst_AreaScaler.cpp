#include "AreaScaler.h"
#include "PictureSource.h"

#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A picture whose red channel holds the given values row by row; green and blue are constant,
// so they also show whether an element's weights add up to exactly one.
QImage RedPicture(int width, int height, const QList<int> &red)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(red.at(y * width + x), 7, 250));
    }
    return image;
}

// Every output row of picture resized to width x height, R, G, B bytes in a row.
QByteArray Scaled(const QTemporaryDir &dir, const QImage &picture, int width, int height)
{
    const QString path = dir.filePath(u"picture.png"_s);
    if (!picture.save(path))
        return "<not saved>";
    PictureSource source;
    if (!source.Open(path))
        return "<not opened>";
    AreaScaler scaler(source, width, height);
    QByteArray rows;
    for (int y = 0; y < height; ++y) {
        const uchar *row = scaler.NextRow();
        if (!row)
            return "<row missing>";
        rows.append(reinterpret_cast<const char *>(row), qsizetype(width) * 3);
    }
    if (scaler.NextRow())
        return "<row too many>";
    return rows;
}

// A photo-like picture: smooth colour fields, a few hard-edged shapes and grain, the same for
// every run.
QImage PhotoLike(int width, int height)
{
    QRandomGenerator random(14);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            int r = int(128 + 100 * std::sin(6 * u + 2 * v));
            int g = int(120 + 90 * std::cos(4 * v - 3 * u * v));
            int b = int(60 + 150 * u * v);
            if ((x - width / 3) * (x - width / 3) + (y - height / 2) * (y - height / 2) <
                height * height / 16)
                r = 250, g = 240, b = 20;
            if (x > width * 2 / 3 && y > height / 4 && y < height / 3)
                r = 5, g = 10, b = 60;
            const int grain = int(random.bounded(31)) - 15;
            image.setPixel(
                x, y, qRgb(qBound(0, r + grain, 255), qBound(0, g - grain, 255), qBound(0, b + grain, 255)));
        }
    }
    return image;
}

// Length of [a0, a1) inside [b0, b1).
double Overlap(double a0, double a1, double b0, double b1)
{
    return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

} // namespace

class TestAreaScaler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void handComputed_data();
    void handComputed();
    void reducedRows_data();
    void reducedRows();
    void photoAgainstDirectAverage_data();
    void photoAgainstDirectAverage();
    void pullsRowsOnlyAsNeeded_data();
    void pullsRowsOnlyAsNeeded();

private:
    QTemporaryDir m_dir;
};

void TestAreaScaler::handComputed_data()
{
    QTest::addColumn<int>("sourceWidth");
    QTest::addColumn<int>("sourceHeight");
    QTest::addColumn<QList<int>>("red");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QList<int>>("expected"); // red of each element, row by row

    // Whole 2 x 2 blocks: (0 + 16 + 64 + 80) / 4 = 40, and so on.
    QTest::newRow("4x4 -> 2x2") << 4 << 4 << QList<int>{0,   16,  32,  48,  64,  80,  96,  112,
                                                        128, 144, 160, 176, 192, 208, 224, 240}
                                << 2 << 2 << QList<int>{40, 72, 168, 200};
    // Each element covers 1.5 x 1.5 pixels: its corner pixel whole (4/9), two half pixels (2/9
    // each) and a quarter of the centre pixel (1/9). Top left: (4*10 + 2*20 + 2*40 + 50) / 9 =
    // 23.33 -> 23; top right: (2*20 + 4*30 + 50 + 2*60) / 9 = 36.67 -> 37; bottom left:
    // (2*40 + 50 + 4*70 + 2*80) / 9 = 63.33 -> 63; bottom right: (50 + 2*60 + 2*80 + 4*90) / 9
    // = 76.67 -> 77.
    QTest::newRow("3x3 -> 2x2, partial pixels")
        << 3 << 3 << QList<int>{10, 20, 30, 40, 50, 60, 70, 80, 90} << 2 << 2 << QList<int>{23, 37, 63, 77};
    // 2.5 rows an element: (2*0 + 2*50 + 100) / 5 = 40 and (100 + 2*150 + 2*200) / 5 = 160.
    QTest::newRow("1x5 -> 1x2") << 1 << 5 << QList<int>{0, 50, 100, 150, 200} << 1 << 2
                                << QList<int>{40, 160};
    QTest::newRow("5x1 -> 2x1") << 5 << 1 << QList<int>{0, 50, 100, 150, 200} << 2 << 1
                                << QList<int>{40, 160};
    // 5/3 pixels an element: (3*0 + 2*50) / 5 = 20, (50 + 3*100 + 150) / 5 = 100,
    // (2*150 + 3*200) / 5 = 180.
    QTest::newRow("5x1 -> 3x1") << 5 << 1 << QList<int>{0, 50, 100, 150, 200} << 3 << 1
                                << QList<int>{20, 100, 180};
    QTest::newRow("1x5 -> 1x1, whole column")
        << 1 << 5 << QList<int>{0, 50, 100, 150, 201} << 1 << 1 << QList<int>{100}; // 501 / 5 = 100.2
    QTest::newRow("2x1 -> 1x1, half rounds up") << 2 << 1 << QList<int>{0, 1} << 1 << 1 << QList<int>{1};
    QTest::newRow("same size, unchanged")
        << 2 << 2 << QList<int>{1, 2, 3, 4} << 2 << 2 << QList<int>{1, 2, 3, 4};
    // Enlarging is a box filter: an element inside a pixel takes its value, one across the edge
    // of two pixels their mean by area.
    QTest::newRow("2x1 -> 4x1, box") << 2 << 1 << QList<int>{0, 200} << 4 << 1 << QList<int>{0, 0, 200, 200};
    QTest::newRow("2x1 -> 3x1, box") << 2 << 1 << QList<int>{0, 200} << 3 << 1 << QList<int>{0, 100, 200};
    QTest::newRow("1x2 -> 1x3, box") << 1 << 2 << QList<int>{0, 200} << 1 << 3 << QList<int>{0, 100, 200};
    // Shrunk one way and stretched the other.
    QTest::newRow("4x1 -> 2x2") << 4 << 1 << QList<int>{0, 10, 20, 31} << 2 << 2 << QList<int>{5, 26, 5, 26};
}

void TestAreaScaler::handComputed()
{
    QFETCH(int, sourceWidth);
    QFETCH(int, sourceHeight);
    QFETCH(QList<int>, red);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QList<int>, expected);

    const QByteArray rows = Scaled(m_dir, RedPicture(sourceWidth, sourceHeight, red), width, height);
    QCOMPARE(rows.size(), qsizetype(width) * height * 3);
    QList<int> gotRed;
    for (qsizetype i = 0; i < rows.size(); i += 3) {
        gotRed += uchar(rows.at(i));
        QCOMPARE(int(uchar(rows.at(i + 1))), 7);
        QCOMPARE(int(uchar(rows.at(i + 2))), 250);
    }
    QCOMPARE(gotRed, expected);
}

void TestAreaScaler::reducedRows_data()
{
    QTest::addColumn<int>("factor");
    QTest::addColumn<QList<int>>("red"); // the reduced rows, 3 x 3
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QList<int>>("expected");

    // A 5 x 5 picture decoded at 1/2: its reduced pixels cover 2, 2 and 1 picture pixels each way,
    // so over the whole picture they weigh 4, 4, 2 / 4, 4, 2 / 2, 2, 1 of 25: 2475 / 25 = 99.
    const QList<int> red{0, 30, 90, 60, 120, 150, 210, 240, 255};
    QTest::newRow("5x5 at 1/2 -> 1x1") << 2 << red << 1 << 1 << QList<int>{99};
    // Elements 2.5 picture pixels wide: the left one takes reduced column 0 whole and a quarter
    // of column 1's two pixels, so (2*(0 + 60 + 0.5*210) + 0.5*(30 + 120 + 0.5*240)) / 6.25 =
    // 74.4 -> 74; the right one the rest, 124.
    QTest::newRow("5x5 at 1/2 -> 2x1") << 2 << red << 2 << 1 << QList<int>{74, 124};
    // As many elements as reduced columns, but measured on the picture they fall across edges.
    QTest::newRow("5x5 at 1/2 -> 3x1") << 2 << red << 3 << 1 << QList<int>{66, 100, 131};
    // Factor 1 is the plain scaler.
    QTest::newRow("3x3 at 1 -> 3x3") << 1 << red << 3 << 3 << red;
}

// Rows that come already reduced by a factor (a DCT-scaled decode): the elements are measured on
// the whole picture, the last reduced pixels standing for what is left of it.
void TestAreaScaler::reducedRows()
{
    QFETCH(int, factor);
    QFETCH(QList<int>, red);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QList<int>, expected);

    const int side = factor == 1 ? 3 : 5;
    QByteArray pixels;
    for (int value : red)
        pixels.append(char(value)).append(char(7)).append(char(250));
    int row = 0;
    AreaScaler scaler(
        side, side,
        [&]() -> const uchar * {
            return row < 3 ? reinterpret_cast<const uchar *>(pixels.constData()) + 9 * row++ : nullptr;
        },
        width, height, factor);
    QList<int> got;
    for (int y = 0; y < height; ++y) {
        const uchar *out = scaler.NextRow();
        QVERIFY(out);
        for (int x = 0; x < width; ++x) {
            got += out[3 * x];
            QCOMPARE(int(out[3 * x + 1]), 7);
            QCOMPARE(int(out[3 * x + 2]), 250);
        }
    }
    QCOMPARE(got, expected);
    QVERIFY(!scaler.NextRow());
}

void TestAreaScaler::photoAgainstDirectAverage_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("output");
    QTest::newRow("317x211 -> 40x27") << QSize(317, 211) << QSize(40, 27);
    QTest::newRow("317x211 -> 200x150") << QSize(317, 211) << QSize(200, 150);
    QTest::newRow("317x211 -> 1x1") << QSize(317, 211) << QSize(1, 1);
    QTest::newRow("317x211 -> 317x7") << QSize(317, 211) << QSize(317, 7);
    QTest::newRow("64x48 -> 100x71, enlarged") << QSize(64, 48) << QSize(100, 71);
}

// The same averages computed the plain way: for every element, every pixel's overlap with it
// as a fraction, in doubles, from the picture's own pixels.
void TestAreaScaler::photoAgainstDirectAverage()
{
    QFETCH(QSize, source);
    QFETCH(QSize, output);
    const QImage photo = PhotoLike(source.width(), source.height());
    const QByteArray rows = Scaled(m_dir, photo, output.width(), output.height());
    QCOMPARE(rows.size(), qsizetype(output.width()) * output.height() * 3);

    const double cellWidth = double(source.width()) / output.width();
    const double cellHeight = double(source.height()) / output.height();
    for (int j = 0; j < output.height(); ++j) {
        const double top = j * cellHeight, bottom = top + cellHeight;
        for (int i = 0; i < output.width(); ++i) {
            const double left = i * cellWidth, right = left + cellWidth;
            double sums[3] = {0, 0, 0};
            for (int y = int(top); y < source.height() && y < bottom; ++y) {
                const double dy = Overlap(y, y + 1, top, bottom);
                for (int x = int(left); x < source.width() && x < right; ++x) {
                    const double weight = dy * Overlap(x, x + 1, left, right);
                    const QRgb pixel = photo.pixel(x, y);
                    sums[0] += weight * qRed(pixel);
                    sums[1] += weight * qGreen(pixel);
                    sums[2] += weight * qBlue(pixel);
                }
            }
            for (int c = 0; c < 3; ++c) {
                const double mean = sums[c] / (cellWidth * cellHeight);
                const int got = uchar(rows.at((qsizetype(j) * output.width() + i) * 3 + c));
                // The nearest whole value: off by at most one half (and rounding error).
                if (std::abs(got - mean) > 0.5 + 1e-9)
                    QFAIL(qPrintable(
                        u"element %1,%2 channel %3: %4, expected %5"_s.arg(i).arg(j).arg(c).arg(got).arg(
                            mean)));
            }
        }
    }
}

void TestAreaScaler::pullsRowsOnlyAsNeeded_data()
{
    QTest::addColumn<int>("sourceHeight");
    QTest::addColumn<int>("height");
    QTest::addColumn<QList<int>>("pulledAfterEachRow");
    QTest::newRow("4 -> 2") << 4 << 2 << QList<int>{2, 4};
    // The middle row is shared: read once, for the first output row, and kept for the second.
    QTest::newRow("3 -> 2") << 3 << 2 << QList<int>{2, 3};
    QTest::newRow("2 -> 4, enlarged") << 2 << 4 << QList<int>{1, 1, 2, 2};
    QTest::newRow("5 -> 1") << 5 << 1 << QList<int>{5};
}

// Source rows are read one by one as the output rows need them, never ahead: the scaler holds a
// row's worth of sums, not the picture.
void TestAreaScaler::pullsRowsOnlyAsNeeded()
{
    QFETCH(int, sourceHeight);
    QFETCH(int, height);
    QFETCH(QList<int>, pulledAfterEachRow);
    const int sourceWidth = 3;
    std::vector<uchar> row(sourceWidth * 3);
    int pulled = 0;
    AreaScaler scaler(
        sourceWidth, sourceHeight,
        [&]() -> const uchar * {
            if (pulled == sourceHeight)
                return nullptr;
            std::fill(row.begin(), row.end(), uchar(10 * pulled++));
            return row.data();
        },
        2, height);
    QCOMPARE(pulled, 0);
    QList<int> counts;
    for (int y = 0; y < height; ++y) {
        QVERIFY(scaler.NextRow());
        counts += pulled;
    }
    QCOMPARE(counts, pulledAfterEachRow);
    QCOMPARE(scaler.NextRow(), nullptr);
    QCOMPARE(pulled, sourceHeight);
}

QTEST_GUILESS_MAIN(TestAreaScaler)
#include "tst_AreaScaler.moc"
