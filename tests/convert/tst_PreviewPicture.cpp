// The preview's content: the whole HTML and any window of it, formatted from the decoded pixels,
// against what the converter writes; and the memory check made before decoding.
#include "CPictureConverter.h"
#include "MemoryBudget.h"
#include "OrientedPictures.h"
#include "PreviewPicture.h"
#include "QtGuiReaders.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// What the converter writes for a file. Fill and font size are set only in mode 0. Mode 2 output
// is wrapped in a pre block with a fixed 10px font, the same one the preview uses, so the result
// compares directly with the preview's HTML. Gives an empty array if conversion fails.
QByteArray Converted(const QString &path, int mode, const QString &fill, int fontSize)
{
    CPictureConverter converter(path);
    if (mode == 0) {
        converter.SetFontSize(fontSize);
        converter.SetFillFromText(fill);
    }
    converter.SetMode(mode);
    QByteArray out;
    if (!converter.ConvertToString(out))
        return QByteArray();
    return mode == 2 ? "<pre style=\"font-size:10px;\">" + out + "</pre>" : out;
}
} // namespace

// Shared fixture: a 7 x 5 picture saved once as PNG. Red is x * 40 and green is y * 60, so no two
// pixels are alike and any misplaced element shows.
class TestPreviewPicture : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QImage m_image;
    QString m_path;

private slots:
    void initTestCase()
    {
        QtGuiReaders::Register();
        QVERIFY(m_dir.isValid());
        m_image = QImage(7, 5, QImage::Format_RGB32);
        for (int y = 0; y < m_image.height(); ++y)
            for (int x = 0; x < m_image.width(); ++x)
                m_image.setPixel(x, y, qRgb(x * 40, y * 60, (x * 7 + y * 13) % 256));
        m_path = m_dir.filePath(QStringLiteral("picture.png"));
        QVERIFY(m_image.save(m_path));
    }

    void buildHtml_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("fill");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<QByteArray>("html");
        // Mode 0's expected body for one black and one white pixel with the fill 0.
        const QByteArray two = "<Font Color = \"#000000\">0</Font><Font Color = \"#FFFFFF\">0</Font>";
        // Mode 2 turns the black pixel into '#' and the white one into a space, and ends the row
        // with a newline.
        QTest::newRow("text is wrapped in the preview's block")
            << 2 << QString() << 10 << QByteArray("<pre style=\"font-size:10px;\"># \n</pre>");
        // An empty fill falls back to 0; a narrow fill gets a line height of 50%.
        QTest::newRow("an empty fill keeps 0")
            << 0 << QString() << 12
            << "<font style=\"line-height:50%;font-size:12px;\">\n" + two + "\n<br>\n</font>\n";
        // A wide character as the fill raises the line height to 100%.
        QTest::newRow("a wide fill sets the full line height")
            << 0 << QStringLiteral("中") << 12
            << QByteArray(
                   "<font style=\"line-height:100%;font-size:12px;\">\n"
                   "<Font Color = \"#000000\">中</Font><Font Color = \"#FFFFFF\">中</Font>\n<br>\n</font>\n");
        // In mode 1 the fill and font size are ignored: each pixel becomes a table cell in a 2px
        // row.
        QTest::newRow("fill and font size count in mode 0 only")
            << 1 << QStringLiteral("x") << 12
            << QByteArray("<table cellspacing=0 border=0>\n<tr style=\"height:2px;\">\n"
                          "<td bgcolor=\"#000000\"></td><td bgcolor=\"#FFFFFF\"></td>\n</tr>\n</table>\n");
    }
    void buildHtml()
    {
        QFETCH(int, mode);
        QFETCH(QString, fill);
        QFETCH(int, fontSize);
        QFETCH(QByteArray, html);
        QImage image(2, 1, QImage::Format_RGB32);
        image.setPixel(0, 0, qRgb(0, 0, 0));
        image.setPixel(1, 0, qRgb(255, 255, 255));
        const QString path = m_dir.filePath(QStringLiteral("two.png"));
        QVERIFY(image.save(path));
        QByteArray built;
        QCOMPARE(PreviewPicture::BuildHtml(path, ConversionSettings(mode, fill, fontSize), built), 1);
        QCOMPARE(built, html);
    }

    // With an output width, the preview holds the resized picture: the same elements a conversion
    // with those settings writes, and the size it has.
    void outputWidthResizesAsTheConversionDoes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("width");
        QTest::addColumn<QSize>("size");
        // Width 0 keeps 7 x 5. In mode 0, 3 columns give 2 rows. Mode 2 gives half the rows: 4
        // columns give 1. A width above 7 keeps the picture's size rather than enlarging it.
        QTest::newRow("none") << 0 << 0 << QSize(7, 5);
        QTest::newRow("coloured characters, 3") << 0 << 3 << QSize(3, 2);
        QTest::newRow("table, 1") << 1 << 1 << QSize(1, 1);
        QTest::newRow("text, 4: half the rows") << 2 << 4 << QSize(4, 1);
        QTest::newRow("table, wider than the picture") << 1 << 70 << QSize(7, 5);
    }
    void outputWidthResizesAsTheConversionDoes()
    {
        QFETCH(int, mode);
        QFETCH(int, width);
        QFETCH(QSize, size);
        ConversionSettings settings(mode, QStringLiteral("0"), 10);
        settings.outputWidth = width;
        // The settings' own size calculation must agree with the size the preview opens at.
        QCOMPARE(settings.OutputSizeFor(m_image.size()), size);

        PreviewPicture picture(settings);
        QCOMPARE(picture.Open(m_path), 1);
        QCOMPARE(QSize(picture.Width(), picture.Height()), size);

        CPictureConverter converter(m_path);
        settings.ApplyTo(converter);
        QByteArray converted;
        QCOMPARE(converter.ConvertToString(converted), 1);
        // OutputBytes, given the original size, predicts the exact converted length. This is
        // checked before the mode 2 wrap is added.
        QCOMPARE(converter.OutputBytes(m_image.width(), m_image.height(), "\n"), converted.size());
        if (mode == 2)
            converted = "<pre style=\"font-size:10px;\">" + converted + "</pre>";
        QCOMPARE(picture.Html(), converted);
    }

    void notAPicture()
    {
        const QString text = m_dir.filePath(QStringLiteral("note.txt"));
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();
        // Seeded, so the check shows that a failed BuildHtml leaves the output as it was.
        QByteArray html = "untouched";
        QCOMPARE(PreviewPicture::BuildHtml(text, ConversionSettings(0, QString(), 10), html), 0);
        QCOMPARE(html, QByteArray("untouched"));
        PreviewPicture picture(ConversionSettings(0, QString(), 10));
        // An empty path fails with a message and leaves the width at 0; a text file fails with the
        // NotAPicture kind.
        QCOMPARE(picture.Open(QString()), 0);
        QVERIFY(!picture.ErrorString().isEmpty());
        QCOMPARE(picture.Width(), 0);
        QCOMPARE(picture.Open(text), 0);
        QCOMPARE(picture.Failure(), DecodeFailure::NotAPicture);
    }

    // A picture the header check lets through but the decoder's budget refuses (a portrait photo
    // stored on its side is turned whole) fails as too large, with the sizes: the kind reaches the
    // front, which tells it in its own words.
    void decoderBudgetRefusesAsTooLarge()
    {
        // Stored as 64 x 48 and tagged 6, so it is shown as 48 x 64. The turn needs the whole 64 *
        // 48 * 3 = 9216 bytes, over the budget of 1000.
        QImage photo(64, 48, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && photo.save(&buffer, "jpg"));
        const QString path = m_dir.filePath(QStringLiteral("portrait.jpg"));
        QFile file(path);
        const QByteArray tagged = OrientedPictures::Tag(jpeg, 6);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(tagged) == tagged.size());
        file.close();
        PreviewPicture picture(ConversionSettings(1, QStringLiteral("0"), 10));
        picture.SetMemoryBudget(1000);
        QCOMPARE(picture.Open(path), 0);
        QCOMPARE(picture.Failure(), DecodeFailure::TooLarge);
        QVERIFY2(picture.ErrorString().startsWith(QStringLiteral("too large to decode: needs ")),
                 qPrintable(picture.ErrorString()));
        // A budget of -1 lifts the limit. The same object then opens, and its failure kind returns
        // to None.
        picture.SetMemoryBudget(-1);
        QCOMPARE(picture.Open(path), 1);
        QCOMPARE(picture.Failure(), DecodeFailure::None);
    }

    void windowIsTheConversionOfThatPart_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QRect>("asked"); // columns across, rows down
        QTest::addColumn<QRect>("part");  // what the window holds after clipping to the picture
        for (int mode = 0; mode < 3; ++mode) {
            // Each window is given as columns and rows; the part is where it lands in the 7 x 5
            // picture.
            QTest::addRow("mode %d, whole", mode) << mode << QRect(0, 0, 7, 5) << QRect(0, 0, 7, 5);
            QTest::addRow("mode %d, inside", mode) << mode << QRect(2, 1, 3, 2) << QRect(2, 1, 3, 2);
            QTest::addRow("mode %d, one element", mode) << mode << QRect(6, 4, 1, 1) << QRect(6, 4, 1, 1);
            // Starting at column 5 and row 3, only 2 columns and 2 rows remain, so the window of
            // 10 x 10 shrinks to 2 x 2.
            QTest::addRow("mode %d, past the corner", mode)
                << mode << QRect(5, 3, 10, 10) << QRect(5, 3, 2, 2);
            // A window starting before the picture is moved to 0 with its size kept: (-3, -2, 5,
            // 4) holds columns 0 to 4 and rows 0 to 3.
            QTest::addRow("mode %d, before the corner", mode)
                << mode << QRect(-3, -2, 5, 4) << QRect(0, 0, 5, 4);
        }
    }
    void windowIsTheConversionOfThatPart()
    {
        QFETCH(int, mode);
        QFETCH(QRect, asked);
        QFETCH(QRect, part);
        PreviewPicture picture(ConversionSettings(mode, QStringLiteral("#"), 10));
        QCOMPARE(picture.Open(m_path), 1);
        QCOMPARE(picture.Width(), 7);
        QCOMPARE(picture.Height(), 5);
        const QString cropped = m_dir.filePath(QStringLiteral("part.png"));
        // The expected HTML is a real conversion of a cropped copy, so the window must match it
        // byte for byte.
        QVERIFY(m_image.copy(part).save(cropped));
        // Html takes the first row, the row count, the first column and the column count, in that
        // order.
        QCOMPARE(picture.Html(asked.top(), asked.height(), asked.left(), asked.width()),
                 Converted(cropped, mode, QStringLiteral("#"), 10));
        // The whole window must also equal the argument-free Html of the whole picture.
        if (asked == QRect(0, 0, 7, 5))
            QCOMPARE(picture.Html(), Converted(m_path, mode, QStringLiteral("#"), 10));
    }

    void sampleIsFirstRowAndFirstColumn_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("element");
        QTest::newRow("characters") << 0 << QByteArray("<Font ");
        QTest::newRow("table") << 1 << QByteArray("<td ");
        QTest::newRow("text") << 2 << QByteArray("#");
    }
    void sampleIsFirstRowAndFirstColumn()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, element);
        PreviewPicture picture(ConversionSettings(mode, QStringLiteral("0"), 10));
        // No picture is opened: the sample is built from the settings alone.
        const QByteArray sample = picture.SampleHtml(4, 6);
        // 6 elements in the first row, one in each of the 3 others, all black.
        QCOMPARE(sample.count(element), 6 + 3);
        // Every row, filled or not, ends with its mode's separator: a newline for text, <tr for a
        // table, <br> for characters.
        QCOMPARE(sample.count(mode == 2 ? "\n" : (mode == 1 ? "<tr" : "<br>")), 4);
        // All sample elements are black, so white never appears.
        QVERIFY(!sample.contains("FFFFFF"));
        // With one row, only the first row's 6 elements remain.
        QCOMPARE(picture.SampleHtml(1, 6).count(element), 6);
    }

    void fitsInMemory_data()
    {
        QTest::addColumn<qint64>("width");
        QTest::addColumn<qint64>("height");
        QTest::addColumn<qint64>("available");
        QTest::addColumn<int>("fits");
        QTest::addColumn<QString>("reason");
        constexpr qint64 MiB = 1024 * 1024;
        // A 4000 x 3000 photo needs 36 MB at 3 bytes a pixel, well within 4096 MiB.
        QTest::newRow("photo, plenty") << qint64(4000) << qint64(3000) << 4096 * MiB << 1 << QString();
        // 1024 * 1024 * 3 is exactly 3 MiB, so an equal amount fits.
        QTest::newRow("exactly enough") << qint64(1024) << qint64(1024) << 3 * MiB << 1 << QString();
        // The message counts MB as a million bytes: 3145728 bytes needed rounds up to 4, and
        // 3145727 available rounds down to 3.
        QTest::newRow("one byte short") << qint64(1024) << qint64(1024) << 3 * MiB - 1 << 0
                                        << QStringLiteral("too large to decode: needs 4 MB, 3 MB available");
        // 30000 * 30000 * 3 is 2700 MB. 2048 MiB is 2147483648 bytes, shown as 2147.
        QTest::newRow("a header of 30000 x 30000")
            << qint64(30000) << qint64(30000) << 2048 * MiB << 0
            << QStringLiteral("too large to decode: needs 2700 MB, 2147 MB available");
        // Unknown memory (-1) never refuses, and it leaves no reason.
        QTest::newRow("unknown memory") << qint64(30000) << qint64(30000) << qint64(-1) << 1 << QString();
    }
    void fitsInMemory()
    {
        QFETCH(qint64, width);
        QFETCH(qint64, height);
        QFETCH(qint64, available);
        QFETCH(int, fits);
        QFETCH(QString, reason);
        // Seeded, so a fit must clear the reason to empty rather than leave it as it was.
        QString said = QStringLiteral("stale");
        QCOMPARE(PreviewPicture::FitsInMemory(width, height, available, said), fits);
        QCOMPARE(said, reason);
    }

    void availableMemory_data()
    {
        QTest::addColumn<QByteArray>("meminfo");
        QTest::addColumn<qint64>("bytes");
        // MemAvailable is read in kB and given back in bytes (times 1024). Other lines, such as
        // MemFree, are not used.
        QTest::newRow("as the kernel writes it")
            << QByteArray("MemTotal:        8039204 kB\nMemFree:          245632 kB\n"
                          "MemAvailable:    5316128 kB\nBuffers:           12345 kB\n")
            << qint64(5316128) * 1024;
        // A missing line, a value that is not a number, a unit other than kB, or empty input all
        // give -1.
        QTest::newRow("missing") << QByteArray("MemTotal: 8039204 kB\nMemFree: 245632 kB\n") << qint64(-1);
        QTest::newRow("not a number") << QByteArray("MemAvailable: lots kB\n") << qint64(-1);
        QTest::newRow("unknown unit") << QByteArray("MemAvailable: 5 MB\n") << qint64(-1);
        QTest::newRow("empty") << QByteArray() << qint64(-1);
    }
    void availableMemory()
    {
        QFETCH(QByteArray, meminfo);
        QFETCH(qint64, bytes);
        QCOMPARE(MemoryBudget::ParseAvailable(meminfo), bytes);
    }
};

QTEST_GUILESS_MAIN(TestPreviewPicture)

#include "tst_PreviewPicture.moc"
