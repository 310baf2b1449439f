#include "CPictureConverter.h"
#include "OrientedPictures.h"
#include "PictureSource.h"
#include "QtGuiReaders.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <atomic>
#include <cstring>
#include <thread>

using TestFiles::ReadAll;
using TestFiles::WriteAll;

namespace {

// A picture whose every pixel differs, with transparency where the format keeps it.
QImage Pattern(int w, int h, QImage::Format format)
{
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y,
                           qRgba((x * 37 + y * 11) & 255, (x * 5 + y * 53) & 255, (x * y * 7) & 255,
                                 (x + y) % 3 == 0 ? 0 : ((x + y) % 3 == 1 ? 128 : 255)));
    return image.convertToFormat(format);
}

const QString Fixtures = QStringLiteral(TAVOLINE_TEST_DATA "/decoders/");

// All rows of the picture, as the source hands them out; rowDecoding off: Qt's readers only.
QByteArray Rows(const QString &path, int *width = nullptr, int *height = nullptr, bool rowDecoding = true,
                bool *streams = nullptr, bool keepDamaged = false)
{
    PictureSource source;
    source.SetRowDecoding(rowDecoding);
    DecodeOptions options;
    options.keepDamaged = keepDamaged;
    if (!source.Open(path, options))
        return {};
    QByteArray all;
    for (const uchar *row; (row = source.NextRow());)
        all.append(reinterpret_cast<const char *>(row), source.Width() * 3);
    if (width)
        *width = source.Width();
    if (height)
        *height = source.Height();
    if (streams)
        *streams = source.Streams();
    return all;
}

// A JPEG fixture whose frame header claims width x height, cut a few bytes into its scan data:
// a few hundred bytes that promise billions of pixels.
QByteArray JpegClaiming(const QString &fixture, quint16 width, quint16 height)
{
    QByteArray jpeg = ReadAll(fixture);
    for (qsizetype i = 2; i + 9 < jpeg.size();) {
        if (uchar(jpeg[i]) != 0xFF)
            return {};
        const uchar marker = uchar(jpeg[i + 1]);
        const int length = uchar(jpeg[i + 2]) << 8 | uchar(jpeg[i + 3]);
        if (marker == 0xC0 || marker == 0xC2) {
            qToBigEndian(height, jpeg.data() + i + 5);
            qToBigEndian(width, jpeg.data() + i + 7);
        } else if (marker == 0xDA) {
            return jpeg.left(i + 2 + length + 16);
        }
        i += 2 + length;
    }
    return {};
}

using OrientedPictures::PngChunk;

// An 8-bit RGB PNG header claiming width x height, with a few bytes of image data.
QByteArray PngClaiming(quint32 width, quint32 height, bool interlaced)
{
    QByteArray header(13, '\0');
    qToBigEndian(width, header.data());
    qToBigEndian(height, header.data() + 4);
    header[8] = 8;
    header[9] = 2;
    header[12] = interlaced ? 1 : 0;
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) +
           PngChunk("IDAT", QByteArray::fromHex("789c636000000001")) + PngChunk("IEND", {});
}

// What a whole-picture conversion by Qt gives, for comparison.
QByteArray ExpectedRows(const QString &path)
{
    const QImage rgb = QImage(path).convertToFormat(QImage::Format_RGB888);
    QByteArray all;
    for (int y = 0; y < rgb.height(); ++y)
        all.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), rgb.width() * 3);
    return all;
}

} // namespace

class TestPictureSource : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QtGuiReaders::Register();
        QVERIFY(m_dir.isValid());
    }

    void formats_data();
    void formats();
    void notAPicture();
    void contentDecidesNotTheName();
    void largerThanTheReaderDefaultLimit();
    void tooLargeToDecodeFails();
    void twoThreadsAtOnce();

    void rowDecodersMatchQt_data();
    void rowDecodersMatchQt();
    void bitFieldsScaled_data();
    void bitFieldsScaled();
    void sixteenBitColourWithTrns();
    void extensionReaderWhenContentReaderFails();
    void budget_data();
    void budget();
    void streamingIsNotRefusedForMemory();
    void cancelStopsAWholeDecode_data();
    void cancelStopsAWholeDecode();
    void cancelStopsRowDecoding_data();
    void cancelStopsRowDecoding();
    void closeMidwayStopsTheDecoder();
    void oneVeryWideRow();

private:
    QTemporaryDir m_dir;
};

void TestPictureSource::formats_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("writerFormat");
    QTest::addColumn<int>("imageFormat");
    QTest::addColumn<QString>("mime");

    QTest::newRow("bmp") << "p.bmp" << QByteArray("bmp") << int(QImage::Format_RGB32) << "image/bmp";
    QTest::newRow("png rgb") << "p.png" << QByteArray("png") << int(QImage::Format_RGB32) << "image/png";
    QTest::newRow("png alpha") << "a.png" << QByteArray("png") << int(QImage::Format_ARGB32) << "image/png";
    QTest::newRow("png palette") << "i.png" << QByteArray("png") << int(QImage::Format_Indexed8)
                                 << "image/png";
    QTest::newRow("png gray") << "g.png" << QByteArray("png") << int(QImage::Format_Grayscale8)
                              << "image/png";
    QTest::newRow("png 16-bit") << "w.png" << QByteArray("png") << int(QImage::Format_RGBA64) << "image/png";
    QTest::newRow("png 16-bit gray") << "w16.png" << QByteArray("png") << int(QImage::Format_Grayscale16)
                                     << "image/png";
    QTest::newRow("jpeg") << "p.jpg" << QByteArray("jpeg") << int(QImage::Format_RGB32) << "image/jpeg";
    QTest::newRow("jpeg gray") << "g.jpg" << QByteArray("jpeg") << int(QImage::Format_Grayscale8)
                               << "image/jpeg";
    QTest::newRow("gif (fixture)") << TAVOLINE_TEST_DATA "/pattern.gif" << QByteArray() << 0 << "image/gif";
    // Opaque: Qt reads back its own 8-bit alpha TIFFs a rounding step off what it wrote.
    QTest::newRow("tiff") << "p.tiff" << QByteArray("tiff") << int(QImage::Format_RGB32) << "image/tiff";
    QTest::newRow("webp") << "p.webp" << QByteArray("webp") << int(QImage::Format_RGB32) << "image/webp";
}

void TestPictureSource::formats()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, writerFormat);
    QFETCH(int, imageFormat);
    QFETCH(QString, mime);

    // Qt writes most formats itself; the others come as fixtures. 70 rows: more than one strip.
    QString path = name;
    if (!writerFormat.isEmpty()) {
        path = m_dir.filePath(name);
        QImageWriter writer(path, writerFormat);
        QVERIFY2(writer.write(Pattern(13, 70, QImage::Format(imageFormat))),
                 qPrintable(writer.errorString()));
    }

    PictureInfo info;
    QCOMPARE(PictureSource::Info(path, info), 1);
    QCOMPARE(info.width, 13u);
    QCOMPARE(info.height, 70u);
    QCOMPARE(info.formatText, mime);
    QCOMPARE(PictureSource::TestLoad(path), 1);

    int w = 0, h = 0;
    const QByteArray rows = Rows(path, &w, &h);
    QCOMPARE(w, 13);
    QCOMPARE(h, 70);
    QCOMPARE(rows.size(), qsizetype(13 * 70 * 3));
    QCOMPARE(rows, ExpectedRows(path));
}

void TestPictureSource::notAPicture()
{
    const QString path = m_dir.filePath(QStringLiteral("text.png"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("this is text, whatever its name says\n");
    f.close();

    PictureInfo info;
    info.width = 7;
    info.formatText = QStringLiteral("untouched");
    QCOMPARE(PictureSource::Info(path, info), 0);
    QCOMPARE(info.width, 7u);
    QCOMPARE(info.formatText, QStringLiteral("untouched"));
    QCOMPARE(PictureSource::TestLoad(path), 0);
    QCOMPARE(PictureSource::Info(m_dir.filePath(QStringLiteral("missing.png")), info), 0);
    PictureSource source;
    QCOMPARE(source.Open(path), 0);
    QCOMPARE(source.NextRow(), nullptr);
}

void TestPictureSource::contentDecidesNotTheName()
{
    const QString path = m_dir.filePath(QStringLiteral("really-a-png.jpg"));
    QVERIFY(Pattern(4, 3, QImage::Format_RGB32).save(path, "png"));
    PictureInfo info;
    QCOMPARE(PictureSource::Info(path, info), 1);
    QCOMPARE(info.formatText, QStringLiteral("image/png"));
    QCOMPARE(Rows(path), ExpectedRows(path));
}

void TestPictureSource::largerThanTheReaderDefaultLimit()
{
    // 8200 x 4400 is about 144 MB decoded, over the reader's default limit of 128 MB.
    const QString path = m_dir.filePath(QStringLiteral("large.png"));
    QImage image(8200, 4400, QImage::Format_RGB32);
    image.fill(qRgb(200, 100, 50));
    QImageWriter writer(path, "png");
    writer.setCompression(1);
    QVERIFY(writer.write(image));
    image = QImage();

    CPictureConverter c(path);
    QCOMPARE(c.IsLoaded(), 1);
    c.SetMode(Txt);
    QByteArray text;
    QCOMPARE(c.ConvertToString(text), 1);
    QCOMPARE(text.size(), qsizetype(8201) * 4400);
    QCOMPARE(text.count('\n'), qsizetype(4400));
}

void TestPictureSource::tooLargeToDecodeFails()
{
    // A bitmap header that promises 200000 x 200000 pixels (160 GB) with no pixel data.
    QByteArray bmp(54, '\0');
    TestFiles::PutBmpHeader(bmp, 40, 200000, 200000, 24, 54, 54);
    const QString path = m_dir.filePath(QStringLiteral("huge.bmp"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bmp);
    f.close();

    PictureSource source;
    QCOMPARE(source.Open(path), 0);
    CPictureConverter c;
    const QString out = m_dir.filePath(QStringLiteral("huge.bmp.html"));
    QCOMPARE(c.ConvertToFile(path, out), 0);
    QVERIFY(!QFile::exists(out));
}

void TestPictureSource::twoThreadsAtOnce()
{
    const QString a = m_dir.filePath(QStringLiteral("ta.png"));
    const QString b = m_dir.filePath(QStringLiteral("tb.png"));
    QVERIFY(Pattern(200, 150, QImage::Format_ARGB32).save(a));
    QVERIFY(Pattern(150, 200, QImage::Format_Indexed8).save(b));
    const QByteArray expectedA = ExpectedRows(a);
    const QByteArray expectedB = ExpectedRows(b);

    bool okA = true, okB = true;
    auto run = [](const QString &path, const QByteArray &expected, bool &ok) {
        for (int i = 0; i < 20 && ok; ++i) {
            PictureInfo info;
            ok = PictureSource::Info(path, info) == 1 && Rows(path) == expected;
        }
    };
    std::thread first(run, a, expectedA, std::ref(okA));
    std::thread second(run, b, expectedB, std::ref(okB));
    first.join();
    second.join();
    QVERIFY(okA);
    QVERIFY(okB);
}

void TestPictureSource::rowDecodersMatchQt_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("streams");

    const QStringList names = QDir(Fixtures).entryList(QDir::Files, QDir::Name);
    QVERIFY(names.size() >= 40);
    for (const QString &name : names) {
        // Qt 6.4 leaves part of this one's pixels unset: sixteenBitColourWithTrns checks it.
        // Qt shifts the bit fields of 16-bit bitmaps: bitFieldsScaled checks those.
        if (name == QStringLiteral("rgb16-trns.png") || name.startsWith(QStringLiteral("bmp-16-")))
            continue;
        // Interlaced PNGs, progressive JPEGs and run-length encoded bitmaps are decoded whole.
        const bool streams = !name.startsWith(QStringLiteral("interlaced")) &&
                             !name.contains(QStringLiteral("progressive")) &&
                             !name.contains(QStringLiteral("rle"));
        QTest::newRow(qPrintable(name)) << name << streams;
    }
}

void TestPictureSource::rowDecodersMatchQt()
{
    QFETCH(QString, name);
    QFETCH(bool, streams);
    const QString path = Fixtures + name;

    // Qt's own whole-picture result, and the source with its row decoders off and on. Qt does not
    // read planar TIFFs right: layout-planar.tif holds the same pixels as tiff-rgb.tif.
    const bool layout = name.startsWith(QStringLiteral("layout-"));
    const QByteArray expected = ExpectedRows(layout ? Fixtures + QStringLiteral("tiff-rgb.tif") : path);
    QVERIFY(!expected.isEmpty());
    int w = 0, h = 0;
    bool streamed = true;
    // Damaged fixtures (cut short) are kept: what can be read is as Qt reads it.
    if (!layout) {
        QCOMPARE(Rows(path, &w, &h, false, &streamed, true), expected);
        QVERIFY(!streamed);
    }
    const QByteArray rows = Rows(path, &w, &h, true, &streamed, true);
    QCOMPARE(streamed, streams);
    const QImage image(path);
    QCOMPARE(w, image.width());
    QCOMPARE(h, image.height());
    QCOMPARE(rows.size(), expected.size());
    if (rows != expected) {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows[i] != expected[i]) {
                const qsizetype pixel = i / 3;
                QFAIL(qPrintable(QStringLiteral("first difference at x %1, y %2: %3 instead of %4")
                                     .arg(pixel % w)
                                     .arg(pixel / w)
                                     .arg(uchar(rows[i]))
                                     .arg(uchar(expected[i]))));
            }
        }
    }
}

void TestPictureSource::bitFieldsScaled_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<int>>("bits");
    QTest::newRow("5-5-5") << QStringLiteral("bmp-16-555.bmp") << QList<int>{5, 5, 5};
    QTest::newRow("5-6-5") << QStringLiteral("bmp-16-565.bmp") << QList<int>{5, 6, 5};
    QTest::newRow("4-4-4 and alpha, version 4 header")
        << QStringLiteral("bmp-16-444-v4.bmp") << QList<int>{4, 4, 4};
}

void TestPictureSource::bitFieldsScaled()
{
    // Qt's reader shifts a field of n bits up to 8 (31 of 5 bits becomes 248); the decoder scales
    // it, v * 255 / max rounded, so full intensity is 255.
    QFETCH(QString, name);
    QFETCH(QList<int>, bits);
    const QByteArray shifted = ExpectedRows(Fixtures + name);
    QVERIFY(!shifted.isEmpty());
    QByteArray expected(shifted.size(), '\0');
    for (qsizetype i = 0; i < shifted.size(); ++i) {
        const int n = bits[i % 3];
        const int v = uchar(shifted[i]) >> (8 - n);
        const int max = (1 << n) - 1;
        expected[i] = char((v * 255 + max / 2) / max);
    }
    QCOMPARE(Rows(Fixtures + name), expected);
    QVERIFY(expected.contains(char(255)));
}

void TestPictureSource::sixteenBitColourWithTrns()
{
    // The same samples as rgb16.png, with the first pixel's colour as tRNS. Rows keep colour
    // channels as stored and drop alpha, so both files give the same rows; Qt 6.4's reader
    // leaves a quarter of every row of this one unset, and shifts the pixels of the rest.
    const QByteArray expected = ExpectedRows(Fixtures + QStringLiteral("rgb16.png"));
    QVERIFY(!expected.isEmpty());
    QCOMPARE(Rows(Fixtures + QStringLiteral("rgb16-trns.png")), expected);
}

void TestPictureSource::extensionReaderWhenContentReaderFails()
{
    // With Qt's readers alone, content detection picks the icon reader for this TGA; the
    // extension's reader decodes it.
    const QString path = Fixtures + QStringLiteral("truecolour.tga");
    PictureSource source;
    source.SetRowDecoding(false);
    QCOMPARE(source.Open(path), 1);
    QCOMPARE(source.Width(), 5);
    QCOMPARE(source.Height(), 3);
    const uchar *row = source.NextRow();
    QVERIFY(row);
    // The file stores blue, green, red: the first pixel is 0, 0, 0 and the second blue 50.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(row), 6), QByteArray::fromHex("000000000032"));

    CPictureConverter c(path);
    QCOMPARE(c.IsLoaded(), 1);
    c.SetMode(Txt);
    QByteArray text;
    QCOMPARE(c.ConvertToString(text), 1);
    QCOMPARE(text.count('\n'), qsizetype(3));
}

void TestPictureSource::budget_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("rowDecoding");

    // Whole-picture decodes that would need gigabytes: interlaced PNG, progressive JPEG (its
    // coefficients), and a JPEG and a PNG that Qt's readers decode whole.
    const QByteArray progressive =
        JpegClaiming(Fixtures + QStringLiteral("jpeg-progressive-420.jpg"), 65500, 65500);
    const QByteArray baseline = JpegClaiming(Fixtures + QStringLiteral("jpeg-420.jpg"), 65500, 65500);
    QTest::newRow("interlaced png") << "i.png" << PngClaiming(65500, 65500, true) << true;
    QTest::newRow("progressive jpeg") << "p.jpg" << progressive << true;
    QTest::newRow("baseline jpeg, Qt's reader") << "q.jpg" << baseline << false;
    QTest::newRow("png, Qt's reader") << "q.png" << PngClaiming(65500, 65500, false) << false;
}

void TestPictureSource::budget()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, rowDecoding);
    QVERIFY(!bytes.isEmpty());
    const QString path = m_dir.filePath(name);
    QVERIFY(WriteAll(path, bytes));

    PictureSource source;
    source.SetRowDecoding(rowDecoding);
    DecodeOptions options;
    options.memoryBudget = qint64(64) << 20;
    options.maxPixels = 0;
    QCOMPARE(source.Open(path, options), 0);
    QVERIFY2(source.ErrorString().startsWith(QStringLiteral("too large to decode: needs ")),
             qPrintable(source.ErrorString()));
    QVERIFY2(source.ErrorString().endsWith(QStringLiteral(" MB, 67 MB available")),
             qPrintable(source.ErrorString()));
    QCOMPARE(source.NextRow(), nullptr);
}

void TestPictureSource::streamingIsNotRefusedForMemory()
{
    // Row decoders need a few rows of memory whatever the size: a budget far below the decoded
    // picture does not refuse them. The JPEG's missing data decodes as grey, as in Qt's reader;
    // the PNG's missing data is damage at the first row.
    const QString jpeg = m_dir.filePath(QStringLiteral("big.jpg"));
    QVERIFY(WriteAll(jpeg, JpegClaiming(Fixtures + QStringLiteral("jpeg-420.jpg"), 65500, 65500)));
    PictureSource source;
    DecodeOptions options;
    options.memoryBudget = qint64(64) << 20;
    options.maxPixels = 0;
    options.keepDamaged = true;
    QCOMPARE(source.Open(jpeg, options), 1);
    QVERIFY(source.Streams());
    QCOMPARE(source.Width(), 65500);
    QCOMPARE(source.Height(), 65500);
    QVERIFY(source.NextRow());
    source.Close();

    const QString png = m_dir.filePath(QStringLiteral("big.png"));
    QVERIFY(WriteAll(png, PngClaiming(65500, 65500, false)));
    options.keepDamaged = false;
    QCOMPARE(source.Open(png, options), 1);
    QVERIFY(source.Streams());
    QCOMPARE(source.NextRow(), nullptr);
    QVERIFY2(source.ErrorString().startsWith(QStringLiteral("damaged picture: ")),
             qPrintable(source.ErrorString()));

    // Kept in memory, the output of the JPEG (115 GB) fails before anything is decoded.
    CPictureConverter c(jpeg);
    QCOMPARE(c.IsLoaded(), 1);
    DecodeOptions unlimited;
    unlimited.maxPixels = 0;
    c.SetDecodeOptions(unlimited);
    QByteArray text = "kept";
    QCOMPARE(c.ConvertToString(text), 0);
    QVERIFY2(c.ErrorString().startsWith(QStringLiteral("too large to convert in memory: needs ")),
             qPrintable(c.ErrorString()));
}

void TestPictureSource::cancelStopsAWholeDecode_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("rowDecoding");
    // Qt's reader decoding a PNG whole, and libjpeg reading every scan of a progressive JPEG
    // before its first row.
    QTest::newRow("png, Qt's reader") << QByteArray("png") << false;
    QTest::newRow("progressive jpeg") << QByteArray("jpeg") << true;
}

void TestPictureSource::cancelStopsAWholeDecode()
{
    // 6000 x 6000 pixels take a while to decode either way. The flag is set from another thread
    // once the decode has been asked for; only the result is checked.
    QFETCH(QByteArray, format);
    QFETCH(bool, rowDecoding);
    const QString path = m_dir.filePath(QStringLiteral("long.") + QString::fromLatin1(format));
    {
        QImage image(6000, 6000, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgb(x & 255, y & 255, (x ^ y) & 255);
        }
        QImageWriter writer(path, format);
        writer.setCompression(1);
        writer.setProgressiveScanWrite(true);
        QVERIFY(writer.write(image));
    }
    std::atomic_bool cancel{false};
    std::atomic_bool asked{false};
    std::atomic_bool done{false};
    bool opened = false;
    const uchar *first = nullptr;
    QString error;
    std::thread worker([&] {
        PictureSource source;
        source.SetRowDecoding(rowDecoding);
        DecodeOptions options;
        options.cancel = &cancel;
        opened = source.Open(path, options) == 1;
        if (opened) {
            asked = true;
            first = source.NextRow();
            error = source.ErrorString();
        }
        done = true;
    });
    while (!asked.load() && !done.load())
        std::this_thread::yield();
    cancel = true;
    worker.join();
    QVERIFY(opened);
    QCOMPARE(first, nullptr);
    QCOMPARE(error, QStringLiteral("cancelled"));
}

void TestPictureSource::cancelStopsRowDecoding_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("jpeg") << QStringLiteral("jpeg-422.jpg");
    QTest::newRow("png") << QStringLiteral("tall.png");
    QTest::newRow("tga") << QStringLiteral("truecolour.tga");
}

void TestPictureSource::cancelStopsRowDecoding()
{
    QFETCH(QString, name);
    std::atomic_bool cancel{false};
    PictureSource source;
    DecodeOptions options;
    options.cancel = &cancel;
    QCOMPARE(source.Open(Fixtures + name, options), 1);
    QVERIFY(source.NextRow());
    cancel = true;
    // The rows already decoded may still come, one block at most; then nothing more.
    int more = 0;
    while (source.NextRow())
        ++more;
    QVERIFY(more < source.Height() - 1 || source.Height() <= 64);
    QCOMPARE(source.ErrorString(), QStringLiteral("cancelled"));
}

void TestPictureSource::closeMidwayStopsTheDecoder()
{
    // Closing with rows still to come stops the decoding thread and reopening starts afresh.
    const QString path = Fixtures + QStringLiteral("tall.png");
    const QByteArray expected = ExpectedRows(path);
    PictureSource source;
    for (int round = 0; round < 3; ++round) {
        QCOMPARE(source.Open(path), 1);
        QVERIFY(source.NextRow());
        source.Close();
        QCOMPARE(source.NextRow(), nullptr);
    }
    QCOMPARE(Rows(path), expected);
}

void TestPictureSource::oneVeryWideRow()
{
    // 900000 x 1 palette pixels: blocks of rows are sized by the picture's height and row size,
    // not a fixed number of rows, and both decoders agree.
    QImage image(900000, 1, QImage::Format_Indexed8);
    image.setColorCount(16);
    for (int i = 0; i < 16; ++i)
        image.setColor(i, qRgb(i * 16, 255 - i * 16, i * 7));
    for (int x = 0; x < image.width(); ++x)
        image.scanLine(0)[x] = uchar((x * 7) % 16);
    const QString path = m_dir.filePath(QStringLiteral("wide.png"));
    QVERIFY(image.save(path));
    const QByteArray expected = ExpectedRows(path);
    QCOMPARE(expected.size(), qsizetype(900000) * 3);
    QCOMPARE(Rows(path), expected);
    QCOMPARE(Rows(path, nullptr, nullptr, false), expected);
}

QTEST_GUILESS_MAIN(TestPictureSource)
#include "tst_PictureSource.moc"
