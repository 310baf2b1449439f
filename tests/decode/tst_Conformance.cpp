/*
 * Runs each format's conformance files through PictureSource and checks every outcome that the
 * folder's expected.txt names. Decode opens a file with the given options and gathers every row as
 * 24-bit RGB. ReferenceRows builds the expected rows from a reference picture, and StoredRows
 * builds them from a compressed RGBA file, each optionally laid over a background; FirstDifference
 * then compares. The *_data slots turn the lines that ReadExpectations reads into test rows, and
 * the every…Listed slots check that those lists match the files on disk. Qt's readers are
 * registered once in initTestCase, before any decode.
 */
#include "BackgroundColour.h"
#include "PictureSource.h"
#include "QtGuiReaders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <cstdlib>

// The formats' own conformance suites, every file of them: each decodes to its stored reference,
// or is refused for the reason its suite gives. Every file is decoded twice, into buffers filled
// with different bytes, and must give the same rows.
namespace {

// The folder paths end in '/', so a listed name such as "g/x.bmp" is appended directly.
const QString BmpSuite = QStringLiteral(TAVOLINE_TEST_DATA "/bmpsuite/");
const QString PngSuite = QStringLiteral(TAVOLINE_TEST_DATA "/pngsuite/");

// What one decode gave: rows, plus failure, error and warning, which are read whether or not Open
// succeeded.
struct Decoded
{
    bool ok = false;
    DecodeFailure failure = DecodeFailure::None;
    QString error;
    QString warning;
    int width = 0;
    int height = 0;
    QByteArray rows;
};

// Every row is copied as width * 3 bytes, so a 4 x 2 picture gives 24 bytes. The fill byte goes to
// bufferFill; other calls use 170 against this default of 85, so any byte the decoder leaves
// unwritten shows up as a difference.
Decoded Decode(const QString &path, const BackgroundColour &background = {}, bool keepDamaged = false,
               uchar fill = 85)
{
    PictureSource source;
    DecodeOptions options;
    options.background = background;
    options.keepDamaged = keepDamaged;
    options.bufferFill = fill;
    Decoded d;
    if (source.Open(path, options)) {
        d.width = source.Width();
        d.height = source.Height();
        int rows = 0;
        // The loop ends at the first null row. ok needs exactly Height rows, so a source that
        // stops early gives ok false but keeps the rows it did deliver.
        for (const uchar *row; (row = source.NextRow()); ++rows)
            d.rows.append(reinterpret_cast<const char *>(row), qsizetype(d.width) * 3);
        d.ok = rows == d.height;
    }
    // Read after the loop even when Open failed, so a refused file still reports its category and
    // text.
    d.failure = source.Failure();
    d.error = source.ErrorString();
    d.warning = source.Warning();
    return d;
}

// The reference as rows of colour and, in alpha, its opacity: laid over the background where
// that is valid, with red and green swapped when asked.
QByteArray ReferenceRows(const QImage &reference, const BackgroundColour &background,
                         bool swapRedGreen = false, QByteArray *alpha = nullptr)
{
    // RGBA8888 stores R, G, B, A bytes in that order and unpremultiplied, whatever the reference's
    // own format was.
    const QImage rgba = reference.convertToFormat(QImage::Format_RGBA8888);
    QByteArray rows;
    rows.reserve(qsizetype(rgba.width()) * rgba.height() * 3);
    const int under[3] = {background.red(), background.green(), background.blue()};
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar *p = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); ++x, p += 4) {
            // With swapRedGreen the first channel takes the green byte and the second takes the
            // red byte.
            uchar c[3] = {p[swapRedGreen ? 1 : 0], p[swapRedGreen ? 0 : 1], p[2]};
            for (int i = 0; i < 3; ++i) {
                if (background.isValid())
                    c[i] = uchar((c[i] * p[3] + under[i] * (255 - p[3]) + 127) / 255);
                rows.append(char(c[i]));
            }
            if (alpha)
                alpha->append(char(p[3]));
        }
    }
    return rows;
}

// Empty when the rows are equal (each channel within tolerance), else where they first differ.
// Pixels whose opacity in alpha (when given) is 0 have no colour to compare.
QString FirstDifference(const QByteArray &rows, const QByteArray &expected, int width, int tolerance = 0,
                        const QByteArray &alpha = {})
{
    // Sizes are checked first, so indexing expected by i below stays in range.
    if (rows.size() != expected.size())
        return QStringLiteral("%1 bytes of rows instead of %2").arg(rows.size()).arg(expected.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const qsizetype pixel = i / 3;
        // Colour channels of fully transparent pixels are skipped. With tolerance 1, 100 against
        // 101 passes and 100 against 102 fails.
        if (!alpha.isEmpty() && alpha[pixel] == 0)
            continue;
        if (std::abs(uchar(rows[i]) - uchar(expected[i])) > tolerance) {
            // The byte index maps to a pixel: width 10 and i 35 give pixel 11, so x 1, y 1,
            // channel 2.
            return QStringLiteral("first difference at x %1, y %2, channel %3: %4 instead of %5")
                .arg(pixel % width)
                .arg(pixel / width)
                .arg(i % 3)
                .arg(uchar(rows[i]))
                .arg(uchar(expected[i]));
        }
    }
    return QString();
}

// One line of expected.txt: a name relative to the suite folder, an outcome word, and a reference
// whose meaning depends on the outcome (a file, a hash, or nothing).
struct Expectation
{
    QString file;
    QString outcome;
    QString reference;
};

// A missing list gives an empty list. Blank lines and lines starting with '#' are skipped, and
// fields are split on spaces, so missing fields become empty strings through value().
QList<Expectation> ReadExpectations(const QString &path)
{
    QList<Expectation> list;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return list;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
        list.append({fields.value(0), fields.value(1), fields.value(2)});
    }
    return list;
}

// Stored rows of R, G, B and opacity (qCompress's format) as 24-bit rows laid over the background
// where that is valid, and in alpha the opacities.
QByteArray StoredRows(const QString &path, const BackgroundColour &background, QByteArray *alpha = nullptr)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // A missing or corrupt file uncompresses to empty bytes. The loop condition drops a trailing
    // partial pixel.
    const QByteArray rgba = qUncompress(f.readAll());
    QByteArray rows;
    const int under[3] = {background.red(), background.green(), background.blue()};
    for (qsizetype i = 0; i + 3 < rgba.size(); i += 4) {
        const int a = uchar(rgba[i + 3]);
        for (int c = 0; c < 3; ++c) {
            const int v = uchar(rgba[i + c]);
            // Same rounded blend as ReferenceRows, so both kinds of reference composite alike.
            rows.append(char(background.isValid() ? (v * a + under[c] * (255 - a) + 127) / 255 : v));
        }
        if (alpha)
            alpha->append(char(a));
    }
    return rows;
}

} // namespace

class TestConformance : public QObject
{
    Q_OBJECT

private slots:
    // Some files of the suites (WebP, icons, PNM, XPM) are Qt's readers' to decode.
    void initTestCase() { QtGuiReaders::Register(); }
    void everyBmpSuiteFileListed();
    void bmpSuite_data();
    void bmpSuite();
    void everySuiteFileListed_data();
    void everySuiteFileListed();
    void suites_data();
    void suites();
    void everyPngSuiteFileListed();
    void pngSuite_data();
    void pngSuite();
};

// Names are built as folder/name from the g, q and b folders to match the list's form.
void TestConformance::everyBmpSuiteFileListed()
{
    QStringList listed;
    for (const Expectation &e : ReadExpectations(BmpSuite + QStringLiteral("expected.txt")))
        listed.append(e.file);
    QStringList present;
    for (const char *folder : {"g", "q", "b"})
        for (const QString &name :
             QDir(BmpSuite + QLatin1String(folder)).entryList({QStringLiteral("*.bmp")}))
            present.append(QLatin1String(folder) + u'/' + name);
    listed.sort();
    present.sort();
    // A fixed count catches an empty or partial checkout, which would otherwise compare two empty
    // lists and pass.
    QCOMPARE(present.size(), 90);
    QCOMPARE(listed, present);
}

void TestConformance::bmpSuite_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("reference");
    for (const Expectation &e : ReadExpectations(BmpSuite + QStringLiteral("expected.txt")))
        QTest::newRow(qPrintable(e.file)) << e.file << e.outcome << e.reference;
}

// The outcomes exact, close and unprofiled must decode without a warning and match the html/
// reference picture: close allows 1 per channel, and unprofiled compares with red and green
// swapped. Each such file is decoded a second time over a background. Unsupported, damaged and
// refused files must fail, each in its own way.
void TestConformance::bmpSuite()
{
    QFETCH(QString, file);
    QFETCH(QString, outcome);
    QFETCH(QString, reference);
    const QString path = BmpSuite + file;
    const BackgroundColour background(40, 120, 200);

    const Decoded plain = Decode(path);
    if (outcome == QLatin1String("exact") || outcome == QLatin1String("close") ||
        outcome == QLatin1String("unprofiled")) {
        QVERIFY2(plain.ok, qPrintable(plain.error));
        QVERIFY2(plain.warning.isEmpty(), qPrintable(plain.warning));
        const QImage image(BmpSuite + QStringLiteral("html/") + reference);
        QVERIFY(!image.isNull());
        QCOMPARE(QSize(plain.width, plain.height), image.size());
        const bool swap = outcome == QLatin1String("unprofiled");
        const int tolerance = outcome == QLatin1String("close") ? 1 : 0;
        QByteArray alpha;
        // The plain decode is compared with alpha so that transparent pixels are skipped. The
        // decode over the background is compared with no alpha, because there the blended colour
        // of every pixel counts.
        const QByteArray expected = ReferenceRows(image, {}, swap, &alpha);
        QString difference = FirstDifference(plain.rows, expected, plain.width, tolerance, alpha);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        const Decoded over = Decode(path, background);
        difference =
            FirstDifference(over.rows, ReferenceRows(image, background, swap), over.width, tolerance);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("over a background: ") + difference));
    } else if (outcome == QLatin1String("unsupported")) {
        QVERIFY(!plain.ok);
        QCOMPARE(plain.failure, DecodeFailure::Unsupported);
        QVERIFY2(plain.error.startsWith(QStringLiteral("cannot decode the picture: ")),
                 qPrintable(plain.error));
    } else if (outcome == QLatin1String("damaged")) {
        QVERIFY(!plain.ok);
        QCOMPARE(plain.failure, DecodeFailure::Damaged);
        QVERIFY2(plain.error.startsWith(QStringLiteral("damaged picture: ")), qPrintable(plain.error));
        // keepDamaged must turn the refusal into success, with the plain decode's error text
        // carried as the warning.
        const Decoded kept = Decode(path, {}, true);
        QVERIFY2(kept.ok, qPrintable(kept.error));
        QCOMPARE(kept.warning, plain.error);
        if (!reference.isEmpty()) {
            const QImage image(BmpSuite + QStringLiteral("html/") + reference);
            const QString difference = FirstDifference(kept.rows, ReferenceRows(image, {}), kept.width);
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
        }
        // Rows kept from a damaged file must not depend on the buffer fill either.
        QCOMPARE(Decode(path, {}, true, 170).rows, kept.rows);
    } else {
        // Any other word must be "refused", so a misspelt outcome in the list fails here.
        QCOMPARE(outcome, QStringLiteral("refused"));
        QVERIFY(!plain.ok);
        QVERIFY(!plain.error.isEmpty());
    }
    // Whatever a buffer held before decoding never shows.
    const Decoded other = Decode(path, {}, false, 170);
    QCOMPARE(other.ok, plain.ok);
    QCOMPARE(other.rows, plain.rows);
}

namespace {

// The suites with a list of expected outcomes (see tests/data/make-suite-references), and whether
// the list names every file of the folder (hostile/ holds more, tested elsewhere).
struct Suite
{
    const char *folder;
    bool whole;
};
// hostile/ is not whole, so only its listed files are checked to exist.
constexpr Suite Suites[] = {
    {"libjpeg-turbo", true}, {"libtiff", true}, {"libwebp", true}, {"corpus", true}, {"hostile", false}};

QString SuitePath(const char *folder)
{
    return QStringLiteral(TAVOLINE_TEST_DATA "/") + QLatin1String(folder) + u'/';
}

} // namespace

void TestConformance::everySuiteFileListed_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("whole");
    for (const Suite &suite : Suites)
        QTest::newRow(suite.folder) << SuitePath(suite.folder) << suite.whole;
}

// Every listed file must exist. For whole folders, the sorted list must equal the folder's files,
// minus the list itself and the licence and readme files.
void TestConformance::everySuiteFileListed()
{
    QFETCH(QString, folder);
    QFETCH(bool, whole);
    QStringList listed;
    for (const Expectation &e : ReadExpectations(folder + QStringLiteral("expected.txt"))) {
        QVERIFY2(QFile::exists(folder + e.file), qPrintable(e.file));
        listed.append(e.file);
    }
    QVERIFY(!listed.isEmpty());
    if (!whole)
        return;
    QStringList present = QDir(folder).entryList(QDir::Files, QDir::Name);
    // The licences and notes that come with the files.
    present.removeIf([](const QString &name) {
        return name == u"expected.txt" || name.startsWith(u"LICENSE") || name.startsWith(u"README");
    });
    listed.sort();
    QCOMPARE(listed, present);
}

// Rows are named folder/file so that failures from different suites stay distinct.
void TestConformance::suites_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("reference");
    for (const Suite &suite : Suites) {
        const QString folder = SuitePath(suite.folder);
        for (const Expectation &e : ReadExpectations(folder + QStringLiteral("expected.txt")))
            QTest::addRow("%s/%s", suite.folder, qPrintable(e.file))
                << folder << e.file << e.outcome << e.reference;
    }
}

// Each file decodes to its reference decoder's rows, or as the same picture in another format of
// the suite, or is refused as its list says; twice, into buffers of different fills, alike.
void TestConformance::suites()
{
    QFETCH(QString, folder);
    QFETCH(QString, file);
    QFETCH(QString, outcome);
    QFETCH(QString, reference);
    const Decoded plain = Decode(folder + file);
    const Decoded other = Decode(folder + file, {}, false, 170);
    QCOMPARE(other.ok, plain.ok);
    QVERIFY(other.rows == plain.rows);
    if (outcome == u"refused") {
        QVERIFY(!plain.ok);
        QVERIFY(!plain.error.isEmpty());
        return;
    }
    if (outcome == u"damaged") {
        QVERIFY(!plain.ok);
        QCOMPARE(plain.failure, DecodeFailure::Damaged);
        const Decoded kept = Decode(folder + file, {}, true);
        QVERIFY2(kept.ok, qPrintable(kept.error));
        QCOMPARE(kept.warning, plain.error);
        QVERIFY(Decode(folder + file, {}, true, 170).rows == kept.rows);
        return;
    }
    QVERIFY2(plain.ok, qPrintable(plain.error));
    QVERIFY2(plain.warning.isEmpty(), qPrintable(plain.warning));
    if (outcome == u"exact") {
        // For exact, the reference is the lowercase hex SHA-256 of all rows, which matches toHex's
        // output.
        QCOMPARE(
            QString::fromLatin1(QCryptographicHash::hash(plain.rows, QCryptographicHash::Sha256).toHex()),
            reference);
        return;
    }
    // For same and size, the reference is another file of the folder, decoded by this same
    // PictureSource.
    const Decoded expected = Decode(folder + reference);
    QVERIFY2(expected.ok, qPrintable(expected.error));
    QCOMPARE(QSize(plain.width, plain.height), QSize(expected.width, expected.height));
    if (outcome == u"same") {
        const QString difference = FirstDifference(plain.rows, expected.rows, plain.width);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    } else {
        // size checks only the dimensions, already compared above.
        QCOMPARE(outcome, QStringLiteral("size"));
    }
}

// 175 pins the suite's PNG count, as 90 does for the BMP suite.
void TestConformance::everyPngSuiteFileListed()
{
    QStringList listed;
    for (const Expectation &e : ReadExpectations(PngSuite + QStringLiteral("expected.txt")))
        listed.append(e.file);
    const QStringList present = QDir(PngSuite).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    listed.sort();
    QCOMPARE(present.size(), 175);
    QCOMPARE(listed, present);
}

void TestConformance::pngSuite_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("outcome");
    for (const Expectation &e : ReadExpectations(PngSuite + QStringLiteral("expected.txt")))
        QTest::newRow(qPrintable(e.file)) << e.file << e.outcome;
}

// Exact files are compared with a .rgba.z file stored beside each PNG, first plain with alpha and
// then over the background. Refused files must also fail with keepDamaged.
void TestConformance::pngSuite()
{
    QFETCH(QString, file);
    QFETCH(QString, outcome);
    const QString path = PngSuite + file;
    const BackgroundColour background(40, 120, 200);

    const Decoded plain = Decode(path);
    if (outcome == QLatin1String("exact")) {
        QVERIFY2(plain.ok, qPrintable(plain.error));
        QVERIFY2(plain.warning.isEmpty(), qPrintable(plain.warning));
        QByteArray alpha;
        const QString reference = path + QStringLiteral(".rgba.z");
        const QByteArray expected = StoredRows(reference, {}, &alpha);
        // A missing or unreadable reference gives empty rows; this line rejects that case
        // directly.
        QVERIFY(!expected.isEmpty());
        QString difference = FirstDifference(plain.rows, expected, plain.width, 0, alpha);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        const Decoded over = Decode(path, background);
        difference = FirstDifference(over.rows, StoredRows(reference, background), over.width);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("over a background: ") + difference));
    } else if (outcome == QLatin1String("damaged")) {
        QVERIFY(!plain.ok);
        QCOMPARE(plain.failure, DecodeFailure::Damaged);
        QVERIFY2(plain.error.startsWith(QStringLiteral("damaged picture: ")), qPrintable(plain.error));
        const Decoded kept = Decode(path, {}, true);
        QVERIFY2(kept.ok, qPrintable(kept.error));
        QCOMPARE(kept.warning, plain.error);
    } else {
        QCOMPARE(outcome, QStringLiteral("refused"));
        QVERIFY(!plain.ok);
        QVERIFY(plain.failure != DecodeFailure::None);
        QVERIFY(!plain.error.isEmpty());
        // keepDamaged does not rescue a refused file.
        QVERIFY(!Decode(path, {}, true).ok);
    }
    const Decoded other = Decode(path, {}, false, 170);
    QCOMPARE(other.ok, plain.ok);
    QCOMPARE(other.rows, plain.rows);
}

QTEST_GUILESS_MAIN(TestConformance)
#include "tst_Conformance.moc"
