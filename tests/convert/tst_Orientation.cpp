// Pictures stored turned, with an Exif orientation tag: every decoder hands them out upright.
#include "CPictureConverter.h"
#include "ExifOrientation.h"
#include "OrientedPictures.h"
#include "PictureInfo.h"
#include "PictureSource.h"
#include "PreviewPicture.h"
#include "QtGuiReaders.h"
#include "RowDecoder.h"
#include "UprightRowDecoder.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>
#include <QtEndian>
#include <atomic>
#include <cstring>
#include <memory>

namespace {

// 3 x 2 blocks of 8 x 8 pixels, each of one colour: no two alike and no symmetry, so every turn
// shows. One colour per block keeps a JPEG exact however it is turned (only the blocks' mean is
// coded); grey, so no chroma is subsampled across blocks.
QImage Upright(bool grey)
{
    QImage image(24, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 24; ++x) {
            const int block = (y / 8) * 3 + x / 8;
            const int level = 20 + block * 40;
            image.setPixel(
                x, y, grey ? qRgb(level, level, level) : qRgb(level, 250 - block * 30, (block * 97) & 255));
        }
    }
    return grey ? image.convertToFormat(QImage::Format_Grayscale8) : image;
}

// The pixels to store so that a viewer applying the orientation shows upright: the orientation's
// turn undone, worked out with Qt's own transforms.
QImage Stored(const QImage &upright, int orientation)
{
    const QTransform quarter = QTransform().rotate(90);
    switch (orientation) {
    case 2:
        return upright.mirrored(true, false);
    case 3:
        return upright.mirrored(true, true);
    case 4:
        return upright.mirrored(false, true);
    case 5: // mirrored across the main diagonal: its own inverse
        return upright.transformed(quarter).mirrored(true, false);
    case 6: // shown a quarter clockwise: stored a quarter anticlockwise
        return upright.transformed(quarter.inverted());
    case 7: // mirrored across the other diagonal: its own inverse
        return upright.transformed(quarter).mirrored(false, true);
    case 8:
        return upright.transformed(quarter);
    default:
        return upright;
    }
}

// Qt's name for each Exif orientation, for its TIFF writer.
QImageIOHandler::Transformations QtTransformation(int orientation)
{
    static const QImageIOHandler::Transformation names[] = {
        QImageIOHandler::TransformationNone,     QImageIOHandler::TransformationNone,
        QImageIOHandler::TransformationMirror,   QImageIOHandler::TransformationRotate180,
        QImageIOHandler::TransformationFlip,     QImageIOHandler::TransformationFlipAndRotate90,
        QImageIOHandler::TransformationRotate90, QImageIOHandler::TransformationMirrorAndRotate90,
        QImageIOHandler::TransformationRotate270};
    return names[orientation];
}

// The picture in format with the orientation tag written into it (none for 0).
QByteArray Encode(const QImage &image, const QByteArray &format, int orientation, bool bigEndian)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (format == "jpeg")
        writer.setQuality(100);
    if (format == "tiff" && orientation > 0)
        writer.setTransformation(QtTransformation(orientation));
    if (!writer.write(image))
        return {};
    if (orientation <= 0 || format == "tiff")
        return bytes;
    return OrientedPictures::Tag(bytes, orientation, bigEndian);
}

bool Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

struct Decoded
{
    QByteArray rows;
    QSize size;
    bool streams = false;
    QString error;
};

Decoded Decode(const QString &path, bool rowDecoding, bool applyOrientation = true, qint64 budget = -1)
{
    Decoded result;
    PictureSource source;
    source.SetRowDecoding(rowDecoding);
    DecodeOptions options;
    options.applyOrientation = applyOrientation;
    options.memoryBudget = budget;
    if (!source.Open(path, options)) {
        result.error = source.ErrorString();
        return result;
    }
    result.size = QSize(source.Width(), source.Height());
    result.streams = source.Streams();
    for (const uchar *row; (row = source.NextRow());)
        result.rows.append(reinterpret_cast<const char *>(row), source.Width() * 3);
    return result;
}

} // namespace

class TestOrientation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QtGuiReaders::Register();
        QVERIFY(m_dir.isValid());
    }
    void parse_data();
    void parse();
    void everyPath_data();
    void everyPath();
    void wholeDecodeCountsInTheBudget_data();
    void wholeDecodeCountsInTheBudget();
    void firstExifSegmentCounts_data();
    void firstExifSegmentCounts();
    void converterKeepsStoredWhenAsked();
    void cancelStopsAWholeDecode();
    void keptDamageIsToldWhenTurned_data();
    void keptDamageIsToldWhenTurned();

private:
    QTemporaryDir m_dir;
};

void TestOrientation::parse_data()
{
    QTest::addColumn<QByteArray>("exif");
    QTest::addColumn<int>("orientation");
    for (int o = 1; o <= 8; ++o) {
        QTest::addRow("%d, big-endian", o) << OrientedPictures::ExifTiff(o, true) << o;
        QTest::addRow("%d, little-endian, Exif prefix", o)
            << QByteArray("Exif\0\0", 6) + OrientedPictures::ExifTiff(o, false) << o;
    }
    QByteArray outOfRange = OrientedPictures::ExifTiff(9, true);
    QTest::newRow("9 is no orientation") << outOfRange << 1;
    QTest::newRow("0 is no orientation") << OrientedPictures::ExifTiff(0, false) << 1;
    QTest::newRow("empty") << QByteArray() << 1;
    QTest::newRow("cut in the entry") << OrientedPictures::ExifTiff(6, true).left(16) << 1;
    QByteArray badOrder = OrientedPictures::ExifTiff(6, true);
    badOrder[0] = badOrder[1] = 'X';
    QTest::newRow("unknown byte order") << badOrder << 1;
    QByteArray far = OrientedPictures::ExifTiff(6, false);
    far[4] = char(0xF0);
    QTest::newRow("directory past the end") << far << 1;
    QByteArray asLong = OrientedPictures::ExifTiff(6, true);
    asLong[13] = 4;
    QTest::newRow("value of the wrong type") << asLong << 1;
    QByteArray otherTag = OrientedPictures::ExifTiff(6, true);
    otherTag[11] = 0x13;
    QTest::newRow("another tag only") << otherTag << 1;
}

void TestOrientation::parse()
{
    QFETCH(QByteArray, exif);
    QFETCH(int, orientation);
    QCOMPARE(ExifOrientation::Parse(exif), orientation);
}

void TestOrientation::everyPath_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("rowDecoding");
    QTest::addColumn<int>("orientation");
    for (int o = 1; o <= 8; ++o) {
        QTest::addRow("JPEG row decoder, %d", o) << QByteArray("jpeg") << true << o;
        QTest::addRow("PNG row decoder, %d", o) << QByteArray("png") << true << o;
        QTest::addRow("JPEG through Qt's reader, %d", o) << QByteArray("jpeg") << false << o;
        QTest::addRow("TIFF through Qt's reader, %d", o) << QByteArray("tiff") << false << o;
        QTest::addRow("TIFF row decoder, %d", o) << QByteArray("tiff") << true << o;
    }
}

// Each orientation gives the rows of the upright original, through every decoder, the
// information call and the preview; without orientation the stored pixels come as they are.
void TestOrientation::everyPath()
{
    QFETCH(QByteArray, format);
    QFETCH(bool, rowDecoding);
    QFETCH(int, orientation);
    const bool grey = format == "jpeg";
    const QImage upright = Upright(grey);
    const QImage stored = Stored(upright, orientation);
    const bool bigEndian = orientation % 2 == 1;
    const QString original = m_dir.filePath(QStringLiteral("upright.") + QString::fromLatin1(format));
    const QString turned =
        m_dir.filePath(QStringLiteral("turned%1.").arg(orientation) + QString::fromLatin1(format));
    const QString untagged =
        m_dir.filePath(QStringLiteral("untagged%1.").arg(orientation) + QString::fromLatin1(format));
    QVERIFY(Write(original, Encode(upright, format, 0, bigEndian)));
    QVERIFY(Write(turned, Encode(stored, format, orientation, bigEndian)));
    QVERIFY(Write(untagged, Encode(stored, format, 0, bigEndian)));

    const Decoded expected = Decode(original, rowDecoding);
    QCOMPARE(expected.size, QSize(24, 16));
    QCOMPARE(expected.rows.size(), 24 * 16 * 3);
    const Decoded actual = Decode(turned, rowDecoding);
    QVERIFY2(actual.error.isEmpty(), qPrintable(actual.error));
    QCOMPARE(actual.size, QSize(24, 16));
    QVERIFY(actual.rows == expected.rows);
    if (rowDecoding) {
        // Only mirroring keeps the rows in order.
        QCOMPARE(actual.streams, orientation <= 2);
    }

    // Asked not to: the stored pixels, as an untagged file gives them.
    const Decoded raw = Decode(turned, rowDecoding, false);
    QCOMPARE(raw.size, stored.size());
    QVERIFY(raw.rows == Decode(untagged, rowDecoding).rows);

    PictureInfo info;
    QCOMPARE(PictureSource::Info(turned, info), 1);
    QCOMPARE(QSize(int(info.width), int(info.height)), QSize(24, 16));
    QCOMPARE(PictureSource::Info(turned, info, false), 1);
    QCOMPARE(QSize(int(info.width), int(info.height)), stored.size());

    // The preview decodes through the same source.
    PreviewPicture preview(ConversionSettings(HtmlTable, QByteArray("0"), 10));
    QCOMPARE(preview.Open(turned), 1);
    QCOMPARE(QSize(preview.Width(), preview.Height()), QSize(24, 16));
    QVERIFY(preview.Rgb(0, 16, 0, 24) == Decode(original, true).rows);
}

void TestOrientation::wholeDecodeCountsInTheBudget_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("needsWhole");
    QTest::newRow("JPEG, mirrored streams") << QByteArray("jpeg") << 2 << false;
    QTest::newRow("JPEG, upside down") << QByteArray("jpeg") << 4 << true;
    QTest::newRow("PNG, a quarter clockwise") << QByteArray("png") << 6 << true;
    QTest::newRow("PNG, mirrored streams") << QByteArray("png") << 2 << false;
}

// A picture that must be held whole is refused when its 24-bit pixels do not fit; one that
// streams needs no budget.
void TestOrientation::wholeDecodeCountsInTheBudget()
{
    QFETCH(QByteArray, format);
    QFETCH(int, orientation);
    QFETCH(bool, needsWhole);
    const QString path =
        m_dir.filePath(QStringLiteral("budget%1.").arg(orientation) + QString::fromLatin1(format));
    QVERIFY(Write(path, Encode(Stored(Upright(format == "jpeg"), orientation), format, orientation, true)));
    const qint64 whole = 24 * 16 * 3;
    const Decoded tight = Decode(path, true, true, whole - 1);
    QCOMPARE(tight.error.startsWith(QStringLiteral("too large to decode")), needsWhole);
    const Decoded enough = Decode(path, true, true, whole);
    QVERIFY2(enough.error.isEmpty(), qPrintable(enough.error));
    QCOMPARE(enough.rows.size(), whole);
}

void TestOrientation::firstExifSegmentCounts_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QSize>("size");
    // A JPEG segment of type 0xE1 (APP1) holding data.
    const auto app1 = [](const QByteArray &data) {
        QByteArray segment("\xFF\xE1", 2);
        segment += char((data.size() + 2) >> 8);
        segment += char((data.size() + 2) & 0xFF);
        return segment + data;
    };
    const QByteArray exif3 = app1(QByteArray("Exif\0\0", 6) + OrientedPictures::ExifTiff(3, true));
    QTest::newRow("after 5000 other segments")
        << app1("http://ns.adobe.com/xap/1.0/").repeated(5000) << QByteArray() << QSize(24, 16);
    QTest::newRow("after segments too short for the prefix")
        << app1("Exi") + app1("") + app1("Exif") << QByteArray() << QSize(24, 16);
    QTest::newRow("after an Exif-like prefix") << app1("Exif\0x") << QByteArray() << QSize(24, 16);
    QTest::newRow("a second Exif segment is not read") << QByteArray() << exif3 << QSize(24, 16);
    QTest::newRow("the first Exif segment counts") << exif3 << QByteArray() << QSize(16, 24);
}

// The orientation comes from the first APP1 segment that holds Exif data, wherever it stands
// among other APP1 segments; the others are skipped.
void TestOrientation::firstExifSegmentCounts()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QSize, size);
    const QImage upright = Upright(true);
    // Stored turned a quarter, tagged 6 (right after the start of image).
    const QByteArray tagged = Encode(Stored(upright, 6), "jpeg", 6, false);
    const QByteArray bytes =
        tagged.left(2) + before + tagged.mid(2, 4 + 6 + 26) + after + tagged.mid(2 + 4 + 6 + 26);
    const QString path = m_dir.filePath(QStringLiteral("segments.jpg"));
    QVERIFY(Write(path, bytes));
    PictureInfo info;
    QCOMPARE(PictureSource::Info(path, info), 1);
    QCOMPARE(QSize(int(info.width), int(info.height)), size);
    const Decoded decoded = Decode(path, true);
    QVERIFY2(decoded.error.isEmpty(), qPrintable(decoded.error));
    QCOMPARE(decoded.size, size);
    if (size == QSize(24, 16)) {
        const QString original = m_dir.filePath(QStringLiteral("segments-upright.jpg"));
        QVERIFY(Write(original, Encode(upright, "jpeg", 0, false)));
        QVERIFY(decoded.rows == Decode(original, true).rows);
    }
}

// The converter applies the orientation unless told not to.
void TestOrientation::converterKeepsStoredWhenAsked()
{
    const QImage upright = Upright(false);
    const QString path = m_dir.filePath(QStringLiteral("converter.png"));
    QVERIFY(Write(path, Encode(Stored(upright, 6), "png", 6, true)));
    CPictureConverter converter(path);
    converter.SetMode(Txt);
    QByteArray text;
    QCOMPARE(converter.ConvertToString(text), 1);
    QCOMPARE(text.count('\n'), 16);
    QCOMPARE(text.indexOf('\n'), 24);
    DecodeOptions stored;
    stored.applyOrientation = false;
    converter.SetDecodeOptions(stored);
    QCOMPARE(converter.ConvertToString(text), 1);
    QCOMPARE(text.count('\n'), 24);
    QCOMPARE(text.indexOf('\n'), 16);
}

// The flags that stop a conversion reach the decoder behind the turn: a cancelled decode of a
// turned picture stops within a row and hands out nothing.
void TestOrientation::cancelStopsAWholeDecode()
{
    // Stored 4 x 3, orientation 6; every row it decodes counts, and it stops once told to.
    class Stored : public RowDecoder
    {
    public:
        int Open(const QString &) override
        {
            m_width = 4;
            m_height = 3;
            m_orientation = 6;
            return 1;
        }
        int ReadRows(uchar *rgb, int rows) override
        {
            for (int r = 0; r < rows; ++r, ++decoded) {
                if (Cancelled()) {
                    SetFailure(DecodeFailure::Cancelled);
                    return 0;
                }
                std::memset(rgb + r * 12, decoded, 12);
            }
            return 1;
        }
        int decoded = 0;
    };
    auto stored = std::make_unique<Stored>();
    Stored *inner = stored.get();
    QCOMPARE(inner->Open(QString()), 1);
    UprightRowDecoder upright(std::move(stored));
    DecodeOptions options;
    options.memoryBudget = 1 << 20;
    upright.SetOptions(options);
    QCOMPARE(upright.Open(QString()), 1);
    QCOMPARE(QSize(upright.Width(), upright.Height()), QSize(3, 4));

    std::atomic_bool cancel{true};
    upright.SetStopFlag(&cancel);
    uchar row[9];
    QCOMPARE(upright.ReadRows(row, 1), 0);
    QCOMPARE(upright.ErrorString(), QStringLiteral("cancelled"));
    QCOMPARE(inner->decoded, 0);
}

void TestOrientation::keptDamageIsToldWhenTurned_data()
{
    QTest::addColumn<int>("orientation");
    QTest::newRow("mirrored, streamed") << 2;
    QTest::newRow("a quarter clockwise, decoded whole") << 6;
}

// A damaged picture kept as far as it reads: its damage is told whether or not it was turned.
void TestOrientation::keptDamageIsToldWhenTurned()
{
    QFETCH(int, orientation);
    QByteArray bytes = Encode(Stored(Upright(false), orientation), "png", orientation, true);
    bytes.truncate(bytes.size() * 3 / 4);
    const QString path = m_dir.filePath(QStringLiteral("cut%1.png").arg(orientation));
    QVERIFY(Write(path, bytes));

    PictureSource source;
    DecodeOptions options;
    options.keepDamaged = true;
    QCOMPARE(source.Open(path, options), 1);
    QCOMPARE(QSize(source.Width(), source.Height()), QSize(24, 16));
    int rows = 0;
    while (source.NextRow())
        ++rows;
    QCOMPARE(rows, 16);
    QVERIFY2(source.Warning().startsWith(QStringLiteral("damaged picture: ")), qPrintable(source.Warning()));
}

QTEST_GUILESS_MAIN(TestOrientation)
#include "tst_Orientation.moc"
