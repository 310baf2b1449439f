#include "CPictureConverter.h"
#include "PictureSource.h"
#include "QtGuiReaders.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cstring>

// Every file of the fuzz target's seed corpus and of its regression folder, taken through the same
// path and the same checks as the fuzz target: test-load and information agree, the rows come out
// whole, each output format through the string and the file sink matches the rows, and nothing is
// left behind. A regression input that once crashed or was caught by a check stays in the ordinary
// suite this way.

using TestFiles::Entries;
using TestFiles::ReadAll;

namespace {

// The fuzz target converts pictures only up to this size; a regression input that declares more
// is checked by test-load and information alone, as there.
constexpr quint64 MaxPixels = quint64(1) << 18;
const QByteArray Fill = QByteArrayLiteral("\xE5\xAD\x97");
constexpr int FontSize = 12;

QByteArray Hex(const uchar *rgb)
{
    return QByteArray(reinterpret_cast<const char *>(rgb), 3).toHex().toUpper();
}

// The text a conversion must give for these rows, with bare line feeds.
QByteArray ExpectedText(int mode, const QByteArray &rgb, int width, int height)
{
    const auto *p = reinterpret_cast<const uchar *>(rgb.constData());
    QByteArray out;
    if (mode == HtmlText)
        out = "<font style=\"line-height:100%;font-size:" + QByteArray::number(FontSize) + "px;\">\n";
    else if (mode == HtmlTable)
        out = "<table cellspacing=0 border=0>\n";
    for (int y = 0; y < height; ++y) {
        if (mode == HtmlTable)
            out += "<tr style=\"height:2px;\">\n";
        for (int x = 0; x < width; ++x, p += 3) {
            if (mode == HtmlText)
                out += "<Font Color = \"#" + Hex(p) + "\">" + Fill + "</Font>";
            else if (mode == HtmlTable)
                out += "<td bgcolor=\"#" + Hex(p) + "\"></td>";
            else
                out += CPictureConverter::ShadeRamp[(30 * p[0] + 59 * p[1] + 11 * p[2]) / 1600];
        }
        out += mode == HtmlText ? "\n<br>\n" : mode == HtmlTable ? "\n</tr>\n" : "\n";
    }
    if (mode == HtmlText)
        out += "</font>\n";
    else if (mode == HtmlTable)
        out += "</table>\n";
    return out;
}

} // namespace

class TestFuzzInputs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QtGuiReaders::Register();
        QVERIFY(m_dir.isValid());
    }
    void inputs_data();
    void inputs();

private:
    QTemporaryDir m_dir;
};

void TestFuzzInputs::inputs_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("mustConvert");
    QTest::addColumn<bool>("matchesQt");

    const QDir fuzz(QStringLiteral(TAVOLINE_FUZZ_DIR));
    const QDir corpus(fuzz.filePath(QStringLiteral("corpus")));
    const QStringList seeds = corpus.entryList(QDir::Files, QDir::Name);
    QVERIFY2(seeds.size() > 50, qPrintable(corpus.path()));
    for (const QString &name : seeds) {
        // Valid pictures all, every one converted.
        // Qt's own reader gives the same pixels, except where it fails: it does not read tiled
        // TIFFs and leaves the pixels of a planar one unwritten, and by content alone it takes a
        // TGA for an icon.
        // 16-bit grey comes out one step apart on some levels (libtiff rounds them its own way).
        // Qt shifts a bitmap's 5- and 6-bit fields, which the BMP decoder scales (31 is 255, not
        // 248).
        const bool matchesQt =
            name != QStringLiteral("tiff-tiled") && name != QStringLiteral("tiff-planar") &&
            name != QStringLiteral("tiff-grey-16") && name != QStringLiteral("bmp-16-565") &&
            !name.startsWith(QStringLiteral("tga"));
        QTest::addRow("corpus/%s", qPrintable(name)) << corpus.filePath(name) << true << matchesQt;
    }
    const QDir regressions(fuzz.filePath(QStringLiteral("regressions")));
    for (const QString &name : regressions.entryList(QDir::Files, QDir::Name)) {
        if (!name.endsWith(QStringLiteral(".md")))
            QTest::addRow("regressions/%s", qPrintable(name)) << regressions.filePath(name) << false << true;
    }
}

void TestFuzzInputs::inputs()
{
    QFETCH(QString, path);
    QFETCH(bool, mustConvert);
    QFETCH(bool, matchesQt);

    // Under a name without extension, as the fuzz target writes it: the content decides the reader.
    const QString folder = m_dir.filePath(QString::number(qHash(path), 16));
    QVERIFY(QDir().mkpath(folder));
    const QString input = folder + QStringLiteral("/input");
    const QString output = folder + QStringLiteral("/output");
    QVERIFY(QFile::copy(path, input));

    PictureInfo info;
    const int known = PictureSource::Info(input, info);
    QCOMPARE(PictureSource::TestLoad(input), known);
    QVERIFY(known || !mustConvert);
    if (!known || quint64(info.width) * info.height > MaxPixels)
        return;

    // Twice, with different buffer fills: a pixel that no decoder wrote would differ.
    QByteArray rgb;
    int width = 0, height = 0, rows = 0;
    for (const uchar fill : {uchar(0x55), uchar(0xAA)}) {
        PictureSource source;
        DecodeOptions options;
        options.bufferFill = fill;
        QByteArray all;
        rows = 0;
        if (source.Open(input, options)) {
            width = source.Width();
            height = source.Height();
            QVERIFY(quint64(width) * height <= MaxPixels);
            for (const uchar *row; (row = source.NextRow()); ++rows) {
                QVERIFY(rows < height);
                all.append(reinterpret_cast<const char *>(row), qsizetype(width) * 3);
            }
            QCOMPARE(source.NextRow(), nullptr);
        }
        if (fill == 0x55)
            rgb = all;
        else
            QCOMPARE(all, rgb);
    }
    const bool decodes = height > 0 && rows == height;
    QVERIFY(decodes || !mustConvert);
    if (matchesQt) {
        QImageReader reader(input);
        reader.setAutoTransform(false);
        const QImage expected = reader.read().convertToFormat(QImage::Format_RGB888);
        QCOMPARE(expected.size(), QSize(width, height));
        const auto *ours = reinterpret_cast<const uchar *>(rgb.constData());
        for (int y = 0; y < height; ++y) {
            const uchar *a = expected.constScanLine(y);
            const uchar *b = ours + qsizetype(y) * width * 3;
            for (int i = 0; i < width * 3; ++i) {
                if (a[i] != b[i])
                    QFAIL(qPrintable(QStringLiteral("x %1, y %2: %3 instead of Qt's %4")
                                         .arg(i / 3)
                                         .arg(y)
                                         .arg(b[i])
                                         .arg(a[i])));
            }
        }
    }

    for (int mode : {HtmlText, HtmlTable, Txt}) {
        CPictureConverter converter(input);
        QCOMPARE(converter.IsLoaded(), 1);
        converter.SetMode(mode);
        converter.SetFontSize(FontSize);
        QCOMPARE(converter.SetFillFromText(Fill), 1);
        QByteArray text;
        QCOMPARE(converter.ConvertToString(text), decodes ? 1 : 0);
        if (decodes)
            QCOMPARE(text, ExpectedText(mode, rgb, width, height));
        QCOMPARE(converter.ConvertToFile(input, output), decodes ? 1 : 0);
        if (decodes) {
            QCOMPARE(ReadAll(output), text.replace("\n", "\r\n"));
            QVERIFY(QFile::remove(output));
        }
        QCOMPARE(Entries(folder), QStringList{QStringLiteral("input")});
    }

    const std::atomic_bool cancel{true};
    CPictureConverter cancelled;
    cancelled.SetCancelFlag(&cancel);
    QCOMPARE(cancelled.ConvertToFile(input, output), 0);
    QCOMPARE(Entries(folder), QStringList{QStringLiteral("input")});
}

QTEST_GUILESS_MAIN(TestFuzzInputs)
#include "tst_FuzzInputs.moc"
