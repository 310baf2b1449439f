/*
 * Tests JPEG decoding at a reduced DCT scale. It checks the factor CPictureConverter picks for a
 * picture and output size, and that the converter's table thumbnail from the scaled decode stays
 * within measured differences of AreaScaler averaging the full decode. It also checks that only
 * JPEG sources shrink, and only before the first row, and that an orientation-tagged JPEG scales
 * and turns upright. Photos come from bench/gen-photo run through bash and are cached per seed in
 * m_dir, which lives as long as the test object.
 */
#include "AreaScaler.h"
#include "CPictureConverter.h"
#include "OrientedPictures.h"
#include "PictureSource.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// The largest difference of one channel between thumbnails made from the DCT-scaled decode and
// by averaging the full decode, over the photos of bench/README.md, and the largest mean.
constexpr int LargestDifference = 21;
constexpr double LargestMeanDifference = 2.25;

// A photo as bench/gen-photo makes them (one of those the differences were measured on); empty
// when it cannot be made.
QString SavePhoto(const QTemporaryDir &dir, int width, int height, int seed)
{
    // The cache is keyed by seed alone. The data rows keep each seed to one size (seed 1 is 1001 x
    // 757, seed 5 is 503 x 379).
    const QString jpeg = dir.filePath(QStringLiteral("photo-%1.jpg").arg(seed));
    if (QFileInfo::exists(jpeg))
        return jpeg;
    QProcess process;
    // photo.png is an intermediate file, shared by every seed and overwritten each run.
    process.start(QStringLiteral("bash"),
                  {QStringLiteral(TAVOLINE_BENCH_DIR "/gen-photo"), QString::number(width),
                   QString::number(height), dir.filePath(QStringLiteral("photo.png")), jpeg,
                   QString::number(seed)});
    // A timeout, crash or nonzero exit all give an empty path, which the test turns into a skip.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QString();
    return jpeg;
}

// width x height elements of the picture, averaged from its full decode.
QList<int> FullAverage(const QString &path, int width, int height)
{
    PictureSource source;
    if (!source.Open(path))
        return {};
    // AreaScaler pulls the source's full-size rows and averages them down to width x height.
    AreaScaler scaler(source, width, height);
    QList<int> values;
    for (int y = 0; y < height; ++y) {
        const uchar *row = scaler.NextRow();
        // A short output gives an empty list, which then fails the size comparison.
        if (!row)
            return {};
        for (int i = 0; i < width * 3; ++i)
            values += row[i];
    }
    return values;
}

// The colours of the converter's table output, channel by channel.
QList<int> TableColours(const QByteArray &table)
{
    // Matches uppercase bgcolor cells. "#1A2B3C" gives 26, 43 and 60, in the table's cell order.
    static const QRegularExpression cell(QStringLiteral("bgcolor=\"#([0-9A-F]{6})\""));
    QList<int> values;
    for (const QRegularExpressionMatch &match : cell.globalMatch(QString::fromLatin1(table))) {
        const uint rgb = match.captured(1).toUInt(nullptr, 16);
        // >> binds tighter than &, so the middle term is (rgb >> 8) & 0xFF. The top term needs no
        // mask because six hex digits fit in 24 bits.
        values << int(rgb >> 16) << int(rgb >> 8 & 0xFF) << int(rgb & 0xFF);
    }
    return values;
}

} // namespace

class TestDecodeScale : public QObject
{
    Q_OBJECT

private slots:
    void factor_data();
    void factor();
    void scaledDecodeMatchesFullAverage_data();
    void scaledDecodeMatchesFullAverage();
    void onlyJpegScales();
    void turnedJpegScales();

private:
    QTemporaryDir m_dir;
};

// As these rows pin it, the factor is the largest of 8, 4, 2 and 1 that the picture reaches both
// ways. 800 x 640 over 100 x 80 is exactly 8, while 639 rows fall to 4; 100 over 51 columns is
// below 2, so 1.
void TestDecodeScale::factor_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("output");
    QTest::addColumn<int>("expected");

    QTest::newRow("12 MP to 100 columns") << QSize(4000, 3000) << QSize(100, 75) << 8;
    QTest::newRow("exactly 8 each way") << QSize(800, 640) << QSize(100, 80) << 8;
    QTest::newRow("one row short of 8") << QSize(800, 639) << QSize(100, 80) << 4;
    QTest::newRow("4 each way") << QSize(1600, 1200) << QSize(300, 225) << 4;
    QTest::newRow("2 each way") << QSize(100, 100) << QSize(50, 50) << 2;
    QTest::newRow("below 2 across") << QSize(100, 100) << QSize(51, 10) << 1;
    QTest::newRow("stretched: below 2 down") << QSize(100, 100) << QSize(10, 60) << 1;
    QTest::newRow("one per pixel") << QSize(100, 100) << QSize(100, 100) << 1;
}

void TestDecodeScale::factor()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, output);
    QFETCH(int, expected);
    QCOMPARE(
        CPictureConverter::DecodeScaleFor(picture.width(), picture.height(), output.width(), output.height()),
        expected);
}

void TestDecodeScale::scaledDecodeMatchesFullAverage_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("seed");
    QTest::addColumn<QSize>("output");
    // Sides that are not multiples of 8: the last scaled pixels are partial.
    QTest::newRow("1/8, elements of 25 pixels") << QSize(1001, 757) << 1 << QSize(40, 30);
    QTest::newRow("1/8, elements of 10 pixels") << QSize(1001, 757) << 1 << QSize(100, 76);
    QTest::newRow("1/4") << QSize(1001, 757) << 1 << QSize(133, 101);
    QTest::newRow("1/2") << QSize(503, 379) << 5 << QSize(200, 151);
    QTest::newRow("1/2, stretched") << QSize(503, 379) << 5 << QSize(200, 50);
}

// The converter's thumbnail of a JPEG is made from the DCT-scaled decode, within the measured
// differences of averaging the full decode.
void TestDecodeScale::scaledDecodeMatchesFullAverage()
{
    QFETCH(QSize, picture);
    QFETCH(int, seed);
    QFETCH(QSize, output);
    const QString path = SavePhoto(m_dir, picture.width(), picture.height(), seed);
    if (path.isEmpty())
        QSKIP("bench/gen-photo cannot make a photo (ImageMagick missing?)");

    // The converter decodes the JPEG itself. Its HTML table gives one cell per output pixel, which
    // TableColours reads back.
    CPictureConverter converter(path);
    QVERIFY(converter.IsLoaded());
    converter.SetMode(HtmlTable);
    QVERIFY(converter.SetOutputSize(output.width(), output.height()));
    QByteArray table;
    QVERIFY(converter.ConvertToString(table));
    const QList<int> scaled = TableColours(table);
    const QList<int> full = FullAverage(path, output.width(), output.height());
    // Three channels per output pixel, from both the scaled and the full path.
    QCOMPARE(scaled.size(), output.width() * output.height() * 3);
    QCOMPARE(full.size(), scaled.size());

    int largest = 0;
    qint64 sum = 0;
    for (qsizetype i = 0; i < full.size(); ++i) {
        const int difference = std::abs(full.at(i) - scaled.at(i));
        largest = std::max(largest, difference);
        sum += difference;
    }
    const double mean = double(sum) / double(full.size());
    QVERIFY2(largest <= LargestDifference, QByteArray::number(largest).constData());
    QVERIFY2(mean <= LargestMeanDifference, QByteArray::number(mean).constData());
    // The scaled decode is the one taken: it is not the full decode's average.
    QVERIFY(largest > 0);
}

void TestDecodeScale::onlyJpegScales()
{
    QImage photo(1001, 757, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    const QString jpeg = m_dir.filePath(QStringLiteral("plain.jpg"));
    QVERIFY(photo.save(jpeg));
    PictureSource source;
    QVERIFY(source.Open(jpeg));
    // The factor asked for is taken. Rows then count to the scaled height: 757 / 8 rounds up to
    // 95.
    QCOMPARE(source.ScaleDown(8), 8);
    QCOMPARE(QSize(source.Width(), source.Height()), QSize(126, 95)); // sides round up
    int rows = 0;
    while (source.NextRow())
        ++rows;
    QCOMPARE(rows, 95);

    QImage image(40, 24, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString png = m_dir.filePath(QStringLiteral("p.png"));
    QVERIFY(image.save(png));
    QVERIFY(source.Open(png));
    // A PNG ignores the request and reports factor 1 at full size.
    QCOMPARE(source.ScaleDown(8), 1);
    QCOMPARE(QSize(source.Width(), source.Height()), QSize(40, 24));
    // Once decoding has begun the size stays.
    QVERIFY(source.Open(jpeg));
    QVERIFY(source.NextRow());
    QCOMPARE(source.ScaleDown(2), 1);
    QCOMPARE(source.Width(), 1001);
}

// A phone's portrait photo (stored on its side, orientation 6) is decoded at the DCT scale too,
// and turned upright: the stored picture's scaled decode, turned a quarter clockwise.
void TestDecodeScale::turnedJpegScales()
{
    // A gradient both ways, plus a quadrant split in blue, so a wrong turn or flip shows as
    // differing pixels.
    QImage photo(1001, 757, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x * 255 / 1000, y * 255 / 756, (x < 500) == (y < 300) ? 40 : 220));
    }
    QByteArray stored;
    QBuffer buffer(&stored);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && photo.save(&buffer, "jpg", 90));
    const QString plain = m_dir.filePath(QStringLiteral("stored.jpg"));
    const QString turned = m_dir.filePath(QStringLiteral("turned.jpg"));
    for (const auto &[path, bytes] :
         {std::pair(plain, stored), std::pair(turned, OrientedPictures::Tag(stored, 6))}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }

    PictureSource source;
    QVERIFY(source.Open(plain));
    QCOMPARE(source.ScaleDown(8), 8);
    QImage expected(source.Width(), source.Height(), QImage::Format_RGB888);
    for (int y = 0; y < expected.height(); ++y)
        std::memcpy(expected.scanLine(y), source.NextRow(), size_t(expected.width()) * 3);
    // In Qt's y-down coordinates, rotate(90) turns a quarter clockwise, giving 95 x 126.
    expected = expected.transformed(QTransform().rotate(90));

    QVERIFY(source.Open(turned));
    QCOMPARE(source.ScaleDown(8), 8);
    // The scaled sides swap, 126 x 95 becoming 95 x 126.
    QCOMPARE(QSize(source.Width(), source.Height()), QSize(95, 126));
    QImage upright(source.Width(), source.Height(), QImage::Format_RGB888);
    for (int y = 0; y < upright.height(); ++y) {
        const uchar *row = source.NextRow();
        QVERIFY(row);
        std::memcpy(upright.scanLine(y), row, size_t(upright.width()) * 3);
    }
    // No row follows the last one.
    QVERIFY(!source.NextRow());
    QCOMPARE(upright, expected);
}

QTEST_GUILESS_MAIN(TestDecodeScale)
#include "tst_DecodeScale.moc"
