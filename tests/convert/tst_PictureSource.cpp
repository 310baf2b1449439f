/*
 * Checks the row source against Qt's own whole-picture reading. Each format is written by Qt or
 * read from a fixture; its size and MIME type from the information call, and its 24-bit rows from
 * the source, must then match Qt's RGB888 conversion of the same file. Helpers build the pattern,
 * gather every row the source hands out, and build the expected rows. Other cases cover text under
 * a picture name, a PNG under a .jpg name, a picture over 128 MB, a bitmap header that promises
 * more than can be held, and two threads reading different files at once.
 */
#include "CPictureConverter.h"
#include "PictureSource.h"

#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <thread>

namespace {

// A picture whose every pixel differs, with transparency where the format keeps it.
QImage Pattern(int w, int h, QImage::Format format)
{
    // Drawn in ARGB32 and then converted. Formats without alpha drop it, and palette or grey
    // formats lose colour. The expected rows are read back from the written file, so they carry
    // the same losses.
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y,
                           qRgba((x * 37 + y * 11) & 255, (x * 5 + y * 53) & 255, (x * y * 7) & 255,
                                 (x + y) % 3 == 0 ? 0 : ((x + y) % 3 == 1 ? 128 : 255)));
    return image.convertToFormat(format);
}

// All rows of the picture, as the source hands them out.
QByteArray Rows(const QString &path, int *width = nullptr, int *height = nullptr)
{
    PictureSource source;
    // A failed open gives an empty array and leaves width and height as the caller set them.
    if (!source.Open(path))
        return {};
    QByteArray all;
    // The loop ends on the first null row. Each row is Width() * 3 bytes, so the 13 x 70 pattern
    // gives 2730 bytes.
    for (const uchar *row; (row = source.NextRow());)
        all.append(reinterpret_cast<const char *>(row), source.Width() * 3);
    if (width)
        *width = source.Width();
    if (height)
        *height = source.Height();
    return all;
}

// What a whole-picture conversion by Qt gives, for comparison.
QByteArray ExpectedRows(const QString &path)
{
    // RGB888 scan lines are padded to four bytes, so only width * 3 bytes of each are taken: for a
    // width of 13, that is 39 of 40.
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
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void formats_data();
    void formats();
    void notAPicture();
    void contentDecidesNotTheName();
    void largerThanTheReaderDefaultLimit();
    void tooLargeToDecodeFails();
    void twoThreadsAtOnce();

private:
    QTemporaryDir m_dir;
};

void TestPictureSource::formats_data()
{
    // Each row holds a file name (the path itself for a fixture), the writer format (empty for a
    // fixture), the QImage format the pattern is converted to before writing, and the MIME type
    // Info must report.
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
    // Qt has no GIF writer, so this file comes from the test data directory and must itself be 13
    // x 70.
    QTest::newRow("gif (fixture)") << TAVOLINE_TEST_DATA "/pattern.gif" << QByteArray() << 0 << "image/gif";
    QTest::newRow("tiff") << "p.tiff" << QByteArray("tiff") << int(QImage::Format_ARGB32) << "image/tiff";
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
    // Info returns 1 on success; its width and height are unsigned, hence the 13u and 70u.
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
    // Compared byte for byte with Qt's reading of the same file, so JPEG loss and palette or grey
    // conversion need no tolerance.
    QCOMPARE(rows, ExpectedRows(path));
}

// Text under a .png name: Info must fail and write nothing, as must a file that does not exist.
// Open fails, and NextRow then gives null rather than a row.
void TestPictureSource::notAPicture()
{
    const QString path = m_dir.filePath(QStringLiteral("text.png"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("this is text, whatever its name says\n");
    f.close();

    PictureInfo info;
    // Seeded, so the checks below show that a failed Info leaves the structure as it was.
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
    // PNG bytes under a .jpg name: the reported format and the rows must follow the bytes, not the
    // extension.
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
    // A low compression level keeps the write of 36 million pixels short.
    writer.setCompression(1);
    QVERIFY(writer.write(image));
    // Released before converting, so the test does not hold a second copy of the pixels while the
    // converter runs.
    image = QImage();

    CPictureConverter c(path);
    QCOMPARE(c.IsLoaded(), 1);
    c.SetMode(Txt);
    QByteArray text;
    QCOMPARE(c.ConvertToString(text), 1);
    // Text mode writes one character per pixel plus a newline per row: 8201 bytes for each of the
    // 4400 rows.
    QCOMPARE(text.size(), qsizetype(8201) * 4400);
    QCOMPARE(text.count('\n'), qsizetype(4400));
}

void TestPictureSource::tooLargeToDecodeFails()
{
    // A bitmap header that promises 200000 x 200000 pixels (160 GB) with no pixel data.
    QByteArray bmp(54, '\0');
    // BMP header fields are little-endian; this writes a 32-bit one at a byte offset.
    auto put32 = [&bmp](int at, quint32 v) { qToLittleEndian(v, bmp.data() + at); };
    bmp[0] = 'B';
    bmp[1] = 'M';
    // The file size is given as 54, the header alone, and the pixel data would start at byte 54,
    // where the file ends.
    put32(2, 54);
    put32(10, 54);
    // A 40-byte information header, then width and height, one plane and 24 bits per pixel.
    put32(14, 40);
    put32(18, 200000);
    put32(22, 200000);
    qToLittleEndian<quint16>(1, bmp.data() + 26);
    qToLittleEndian<quint16>(24, bmp.data() + 28);
    const QString path = m_dir.filePath(QStringLiteral("huge.bmp"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bmp);
    f.close();

    PictureSource source;
    // Both Open and a whole conversion must refuse, and a failed conversion must leave no output
    // file behind.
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
    // Different sizes and formats (200 x 150 ARGB, 150 x 200 palette), so any state crossing
    // between the two threads would change the rows.
    QVERIFY(Pattern(200, 150, QImage::Format_ARGB32).save(a));
    QVERIFY(Pattern(150, 200, QImage::Format_Indexed8).save(b));
    // The expected rows are read on this thread before either worker starts.
    const QByteArray expectedA = ExpectedRows(a);
    const QByteArray expectedB = ExpectedRows(b);

    bool okA = true, okB = true;
    // Each thread repeats Info and a full read 20 times and stops at its first mismatch. It writes
    // only its own flag, through std::ref, and the flags are read only after both joins.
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

QTEST_GUILESS_MAIN(TestPictureSource)
#include "tst_PictureSource.moc"
