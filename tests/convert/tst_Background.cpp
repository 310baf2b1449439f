// Pixels with an opacity laid over a background colour before they are formatted.
#include "CPictureConverter.h"
#include "PictureSource.h"
#include "QtGuiReaders.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Fully transparent, half transparent, nearly opaque and opaque pixels of several colours.
const QList<QRgb> Pixels = {qRgba(0, 0, 0, 0),       qRgba(0, 0, 255, 128),   qRgba(250, 10, 40, 128),
                            qRgba(90, 200, 30, 254), qRgba(200, 30, 60, 255), qRgba(255, 255, 255, 0)};

// Builds one row holding the six Pixels in the given format, so pixel x always carries Pixels[x].
QImage Picture(QImage::Format format)
{
    // The indexed picture gets a colour table equal to Pixels, and each pixel x gets index x. Both
    // the semi-transparent entries and the fully transparent ones stay exact.
    if (format == QImage::Format_Indexed8) {
        // A colour table of exactly these pixels (Qt's conversion would pick nearby colours).
        QImage indexed(int(Pixels.size()), 1, QImage::Format_Indexed8);
        indexed.setColorTable(Pixels);
        for (int x = 0; x < Pixels.size(); ++x)
            indexed.setPixel(x, 0, uint(x));
        return indexed;
    }
    // Every other format starts from the same 8-bit ARGB32 values. RGBA64 is reached by
    // convertToFormat, which widens each channel to 16 bits.
    QImage image(int(Pixels.size()), 1, QImage::Format_ARGB32);
    for (int x = 0; x < Pixels.size(); ++x)
        image.setPixel(x, 0, Pixels[x]);
    return image.convertToFormat(format);
}

// What a browser shows: each channel weighted by the opacity, the background by the rest.
QByteArray Expected(QRgb background)
{
    // Returns three bytes per pixel in red, green, blue order, matching a decoded row. For
    // example, qRgba(0, 0, 255, 128) over white gives red (0*128 + 255*127)/255 = 127 and blue
    // 255. Over black the same pixel's blue is 255*128/255, rounded to 128.
    QByteArray rgb;
    for (const QRgb pixel : Pixels) {
        const int a = qAlpha(pixel);
        for (const int shift : {16, 8, 0}) {
            const int channel = int(pixel >> shift & 0xFF);
            const int under = int(background >> shift & 0xFF);
            // Alpha 0 yields the background and alpha 255 yields the pixel. The division is done
            // in double and then rounded, not truncated.
            rgb += char(qRound((channel * a + under * (255 - a)) / 255.0));
        }
    }
    return rgb;
}

BackgroundColour Opaque(QRgb colour)
{
    // Only the three colour channels pass, so the background is always opaque.
    return BackgroundColour(qRed(colour), qGreen(colour), qBlue(colour));
}

// Decodes the picture at path with the given background and returns its first row of Width() * 3
// bytes. Since the test pictures are a single row, that row is the whole picture. An open failure,
// or no row at all, gives an empty array, which never equals the expected bytes.
QByteArray Rows(const QString &path, const BackgroundColour &background, bool rowDecoding)
{
    PictureSource source;
    source.SetRowDecoding(rowDecoding);
    DecodeOptions options;
    options.background = background;
    if (!source.Open(path, options))
        return {};
    const uchar *row = source.NextRow();
    return row ? QByteArray(reinterpret_cast<const char *>(row), source.Width() * 3) : QByteArray();
}

} // namespace

class TestBackground : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Registration comes first so that every PictureSource the tests open can read the saved
        // files.
        QtGuiReaders::Register();
        QVERIFY(m_dir.isValid());
    }
    void laidOver_data();
    void laidOver();
    void everyMode_data();
    void everyMode();
    void colourNames_data();
    void colourNames();

private:
    QTemporaryDir m_dir;
};

void TestBackground::laidOver_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("rowDecoding");
    QTest::addColumn<QRgb>("background");
    const QList<std::pair<const char *, QImage::Format>> formats = {
        {"8-bit RGBA", QImage::Format_ARGB32},
        {"16-bit RGBA", QImage::Format_RGBA64},
        {"palette with transparency", QImage::Format_Indexed8}};
    // 3 formats × 2 decoding paths × 3 backgrounds make 18 rows. The row name masks the background
    // to 24 bits, so qRgb(18, 52, 86) shows as #123456 without its 0xFF alpha.
    for (const auto &[name, format] : formats) {
        for (const bool rowDecoding : {true, false}) {
            for (const QRgb background : {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(18, 52, 86)}) {
                QTest::addRow("%s, %s, #%06X", name, rowDecoding ? "row decoder" : "Qt's reader",
                              background & 0xFFFFFF)
                    << int(format) << rowDecoding << background;
            }
        }
    }
}

void TestBackground::laidOver()
{
    QFETCH(int, format);
    QFETCH(bool, rowDecoding);
    QFETCH(QRgb, background);
    const QImage picture = Picture(QImage::Format(format));
    // Each format writes its own file, and every row of one format rewrites it with the same
    // picture.
    const QString path = m_dir.filePath(QStringLiteral("logo%1.png").arg(format));
    QVERIFY(picture.save(path));
    QCOMPARE(Rows(path, Opaque(background), rowDecoding), Expected(background));

    // Without a background, the colour channels as stored.
    QByteArray stored;
    for (const QRgb pixel : Pixels)
        stored += QByteArray(1, char(qRed(pixel))) + char(qGreen(pixel)) + char(qBlue(pixel));
    // A default BackgroundColour lays nothing over the pixels. Even the fully transparent
    // qRgba(255, 255, 255, 0) must come back as 255, 255, 255 rather than some background.
    QCOMPARE(Rows(path, BackgroundColour(), rowDecoding), stored);
}

void TestBackground::everyMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("html") << int(HtmlText);
    QTest::newRow("table") << int(HtmlTable);
    QTest::newRow("txt") << int(Txt);
}

// Every mode formats the laid-over colours.
void TestBackground::everyMode()
{
    QFETCH(int, mode);
    const QString path = m_dir.filePath(QStringLiteral("modes.png"));
    // This is the same six-pixel picture, laid over #123456 in all three modes.
    QVERIFY(Picture(QImage::Format_ARGB32).save(path));
    const QRgb background = qRgb(18, 52, 86);
    const QByteArray rgb = Expected(background);
    QByteArray expected;
    // In Txt mode each pixel maps to ShadeRamp[(30r + 59g + 11b) / 100 / 16]. The first pixel,
    // fully transparent, becomes #123456: (540 + 3068 + 946) / 100 = 45, and 45 / 16 = 2. In the
    // HTML modes the colour is written as uppercase hex padded to six digits, because number(…,
    // 16) drops leading zeros (0x0000FF gives "ff").
    for (qsizetype i = 0; i < rgb.size(); i += 3) {
        const uchar r = uchar(rgb[i]), g = uchar(rgb[i + 1]), b = uchar(rgb[i + 2]);
        if (mode == Txt)
            expected += CPictureConverter::ShadeRamp[(30 * r + 59 * g + 11 * b) / 100 / 16];
        else
            expected += QByteArray::number(r << 16 | g << 8 | b, 16).rightJustified(6, '0').toUpper();
    }

    CPictureConverter converter(path);
    converter.SetMode(mode);
    DecodeOptions options;
    options.background = Opaque(background);
    converter.SetDecodeOptions(options);
    QByteArray out;
    QCOMPARE(converter.ConvertToString(out), 1);
    QByteArray actual;
    // The one-row picture makes the first Txt line the whole result. The HTML modes are read by
    // collecting the six digits after each '#' and then skipping past them.
    if (mode == Txt) {
        actual = out.left(out.indexOf('\n'));
    } else {
        for (qsizetype at = 0; (at = out.indexOf('#', at)) >= 0; at += 7)
            actual += out.mid(at + 1, 6);
    }
    QCOMPARE(actual, expected);
}

void TestBackground::colourNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QRgb>("colour");
    QTest::newRow("#rgb doubles each digit") << u"#369"_s << true << qRgb(0x33, 0x66, 0x99);
    QTest::newRow("#rrggbb") << u"#1A2b3C"_s << true << qRgb(0x1a, 0x2b, 0x3c);
    QTest::newRow("name") << u"teal"_s << true << qRgb(0, 128, 128);
    QTest::newRow("name, any case") << u"WhiteSmoke"_s << true << qRgb(245, 245, 245);
    // Only the 3- and 6-digit hex forms are valid, so 5 and 9 digits are refused, as are CSS
    // functions and the empty name.
    QTest::newRow("five digits") << u"#12345"_s << false << QRgb(0);
    QTest::newRow("Qt's #rrrgggbbb") << u"#111222333"_s << false << QRgb(0);
    QTest::newRow("unknown name") << u"nosuchcolour"_s << false << QRgb(0);
    QTest::newRow("css function") << u"rgb(1,2,3)"_s << false << QRgb(0);
    QTest::newRow("empty") << QString() << false << QRgb(0);
}

// The background's names as --background takes them: CSS's hex forms read here, names from Qt.
void TestBackground::colourNames()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QFETCH(QRgb, colour);
    const BackgroundColour parsed = BackgroundColour::FromName(name);
    QCOMPARE(parsed.isValid(), valid);
    // Invalid rows carry a colour of 0 that is never compared.
    if (valid)
        QCOMPARE(parsed, Opaque(colour));
}

QTEST_GUILESS_MAIN(TestBackground)
#include "tst_Background.moc"
