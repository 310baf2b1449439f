/*
 * Checks the converter's three output modes against exact bytes: strings get line feeds, files get
 * CR LF, and streams match the string. Most tests convert the 2 × 1 black-and-white PNG that
 * initTestCase saves into the temporary folder shared by all tests. Failure cases check that the
 * call returns 0, sets ErrorString, and leaves the target folder's entries and any earlier output
 * exactly as they were. Further tests cover the fill character rules, the output size and its byte
 * count, cancellation, file permissions, and the pixel limit read from the environment.
 */
#include "CPictureConverter.h"
#include "ConversionSettings.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using TestFiles::Crlf;
using TestFiles::Entries;
using TestFiles::ReadAll;
using TestFiles::WriteAll;

namespace {

// Saves the image in dir under name: its path, or empty when it could not be saved.
QString SavePicture(const QTemporaryDir &dir, const QString &name, const QImage &image)
{
    const QString path = dir.filePath(name);
    // QImage::save picks the format from the file name's suffix.
    return image.save(path) ? path : QString();
}

// One row: a black pixel, then a white one.
QImage BlackWhite()
{
    QImage image(2, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(0, 0, 0));
    image.setPixel(1, 0, qRgb(255, 255, 255));
    return image;
}

// The expected outputs for bw.png use line feeds, and file outputs are compared through Crlf. In
// text, black maps to the first ShadeRamp character and white to the last one. In HTML, each pixel
// is the default fill "0" in its colour, with line-height 50% for a one-byte fill.
const QByteArray BlackWhiteText = "# \n";
const QByteArray BlackWhiteTable = "<table cellspacing=0 border=0>\n"
                                   "<tr style=\"height:2px;\">\n"
                                   "<td bgcolor=\"#000000\"></td><td bgcolor=\"#FFFFFF\"></td>\n"
                                   "</tr>\n"
                                   "</table>\n";
const QByteArray BlackWhiteHtml = "<font style=\"line-height:50%;font-size:10px;\">\n"
                                  "<Font Color = \"#000000\">0</Font><Font Color = \"#FFFFFF\">0</Font>\n"
                                  "<br>\n"
                                  "</font>\n";

} // namespace

class TestCPictureConverter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void defaults();
    void constructorTestLoads();

    void workedExample_data();
    void workedExample();

    void ramp_data();
    void ramp();

    void fillRule_data();
    void fillRule();
    void fillIsWrittenUnescaped();
    void fontSizeReachesHeader();

    void rowsAndColumnsAreNotScaled();
    void modeOutOfRange();
    void outputSize();
    void outputBytesAreExact_data();
    void outputBytesAreExact();

    void failureLeavesNoFile_data();
    void failureLeavesNoFile();
    void diskFullLeavesNoFile();
    void cancelledConversionLeavesNoFile();
    void replacesEarlierOutputWithUsualPermissions();
    void stringSinkKeepsTextOnOpenFailure();
    void streamMatchesOtherOutputs_data();
    void streamMatchesOtherOutputs();
    void streamToFullDeviceFails();
    void pixelLimitFromEnvironment_data();
    void pixelLimitFromEnvironment();

private:
    QTemporaryDir m_dir;
    QString m_blackWhite;
};

void TestCPictureConverter::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_blackWhite = SavePicture(m_dir, QStringLiteral("bw.png"), BlackWhite());
    QVERIFY(!m_blackWhite.isEmpty());
}

void TestCPictureConverter::defaults()
{
    // A converter without a path reports IsLoaded 1. ShadeRamp holds 16 characters from darkest to
    // lightest, one for each step of 16 grey levels.
    CPictureConverter c;
    QCOMPARE(c.Fill(), QByteArray("0"));
    QCOMPARE(c.FontSize(), 10);
    QCOMPARE(c.Mode(), int(HtmlText));
    QCOMPARE(c.Path(), QString());
    QCOMPARE(c.IsLoaded(), 1);
    QCOMPARE(QByteArray(CPictureConverter::ShadeRamp), QByteArray("#M@HX$>+/;:=-,. "));
}

void TestCPictureConverter::constructorTestLoads()
{
    CPictureConverter picture(m_blackWhite);
    QCOMPARE(picture.IsLoaded(), 1);
    QCOMPARE(picture.Path(), m_blackWhite);

    // A readable file that is not a picture leaves the converter unloaded with an empty Path.
    // ConvertToString then fails without touching its argument.
    const QString text = m_dir.filePath(QStringLiteral("notes.txt"));
    QVERIFY(WriteAll(text, "just words\n"));
    CPictureConverter notPicture(text);
    QCOMPARE(notPicture.IsLoaded(), 0);
    QCOMPARE(notPicture.Path(), QString());
    QByteArray out = "kept";
    QCOMPARE(notPicture.ConvertToString(out), 0);
    QCOMPARE(out, QByteArray("kept"));
}

void TestCPictureConverter::workedExample_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("html text") << int(HtmlText) << BlackWhiteHtml;
    QTest::newRow("html table") << int(HtmlTable) << BlackWhiteTable;
    QTest::newRow("txt") << int(Txt) << BlackWhiteText;
}

void TestCPictureConverter::workedExample()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, expected);

    // The string result replaces "previous content" completely, and the file written from the same
    // mode differs only in its CR LF line ends.
    CPictureConverter toString(m_blackWhite);
    toString.SetMode(mode);
    QByteArray text = "previous content";
    QCOMPARE(toString.ConvertToString(text), 1);
    QCOMPARE(text, expected);
    QCOMPARE(toString.IsLoaded(), 1);

    CPictureConverter toFile;
    toFile.SetMode(mode);
    const QString out = m_dir.filePath(QStringLiteral("worked.out"));
    QCOMPARE(toFile.ConvertToFile(m_blackWhite, out), 1);
    QCOMPARE(ReadAll(out), Crlf(expected));
    QCOMPARE(toFile.ErrorString(), QString());
}

// The index is (30r + 59g + 11b) / 100 / 16, both divisions truncating. Grey 128 gives 12800 / 100
// = 128 and 128 / 16 = 8, which is '/'. Grey 15 gives 0 and grey 16 gives 1, so the step
// boundaries fall on multiples of 16.
void TestCPictureConverter::ramp_data()
{
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<char>("expected");
    QTest::newRow("black") << qRgb(0, 0, 0) << '#';
    QTest::newRow("white") << qRgb(255, 255, 255) << ' ';
    QTest::newRow("gray 128") << qRgb(128, 128, 128) << '/';
    QTest::newRow("gray 15, last of step 0") << qRgb(15, 15, 15) << '#';
    QTest::newRow("gray 16, first of step 1") << qRgb(16, 16, 16) << 'M';
    QTest::newRow("gray 239, last of step 14") << qRgb(239, 239, 239) << '.';
    QTest::newRow("gray 240, first of step 15") << qRgb(240, 240, 240) << ' ';
    QTest::newRow("red weighs 30") << qRgb(255, 0, 0) << 'X';   // 76 -> step 4
    QTest::newRow("green weighs 59") << qRgb(0, 255, 0) << ';'; // 150 -> step 9
    QTest::newRow("blue weighs 11") << qRgb(0, 0, 255) << 'M';  // 28 -> step 1
    // (1, 1, 2) weighs 30 + 59 + 22 = 111, and 111 / 100 = 1, which falls in step 0.
    QTest::newRow("sum truncates") << qRgb(1, 1, 2) << '#';
}

void TestCPictureConverter::ramp()
{
    QFETCH(QRgb, colour);
    QFETCH(char, expected);
    QImage image(1, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, colour);
    // The pixel is saved as PNG, so the colour reaches the converter unchanged. The whole output
    // is one character and a line feed.
    const QString path = SavePicture(m_dir, QStringLiteral("ramp.png"), image);
    CPictureConverter c(path);
    c.SetMode(Txt);
    QByteArray text;
    QCOMPARE(c.ConvertToString(text), 1);
    QCOMPARE(text, QByteArray(1, expected) + '\n');
}

// SetFillFromText keeps only the first UTF-8 character. Empty text, or any malformed byte anywhere
// in it (even after a valid "a"), returns 0 and keeps the fill in force. A one-byte fill sets
// line-height 50%, and a fill of two to four bytes sets 100%.
void TestCPictureConverter::fillRule_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("fill");
    QTest::addColumn<int>("lineHeight");
    QTest::newRow("empty keeps the default") << QByteArray() << 0 << QByteArray("0") << 50;
    QTest::newRow("ab gives a") << QByteArray("ab") << 1 << QByteArray("a") << 50;
    QTest::newRow("one Chinese character") << QByteArray("中") << 1 << QByteArray("中") << 100;
    QTest::newRow("Chinese then ASCII") << QByteArray("中x") << 1 << QByteArray("中") << 100;
    QTest::newRow("two-byte character") << QByteArray("é") << 1 << QByteArray("é") << 100;
    QTest::newRow("four-byte character") << QByteArray("😀") << 1 << QByteArray("😀") << 100;
    QTest::newRow("lone lead byte") << QByteArray("\xe4") << 0 << QByteArray("0") << 50;
    QTest::newRow("cut sequence") << QByteArray("\xe4\xb8") << 0 << QByteArray("0") << 50;
    QTest::newRow("byte 0xFF") << QByteArray("\xff") << 0 << QByteArray("0") << 50;
    QTest::newRow("valid then invalid") << QByteArray("a\x80") << 0 << QByteArray("0") << 50;
}

void TestCPictureConverter::fillRule()
{
    QFETCH(QByteArray, text);
    QFETCH(int, result);
    QFETCH(QByteArray, fill);
    QFETCH(int, lineHeight);

    CPictureConverter c(m_blackWhite);
    QCOMPARE(c.SetFillFromText(text), result);
    QCOMPARE(c.Fill(), fill);
    QByteArray html;
    QCOMPARE(c.ConvertToString(html), 1);
    QVERIFY2(html.startsWith("<font style=\"line-height:" + QByteArray::number(lineHeight) + "%;"), html);
    // The fill appears once per pixel, which is twice for the 2 × 1 picture.
    QCOMPARE(html.count("\">" + fill + "</Font>"), qsizetype(2));
}

void TestCPictureConverter::fillIsWrittenUnescaped()
{
    CPictureConverter c(m_blackWhite);
    // The '<' reaches the output as is, not as an entity, once after each colour.
    QCOMPARE(c.SetFillFromText(QStringLiteral("<")), 1);
    QByteArray html;
    QCOMPARE(c.ConvertToString(html), 1);
    QCOMPARE(html.count("<Font Color = \"#000000\"><</Font>"), qsizetype(1));
    QCOMPARE(html.count("<Font Color = \"#FFFFFF\"><</Font>"), qsizetype(1));
}

void TestCPictureConverter::fontSizeReachesHeader()
{
    CPictureConverter c(m_blackWhite);
    c.SetFontSize(37);
    QByteArray html;
    QCOMPARE(c.ConvertToString(html), 1);
    QVERIFY(html.startsWith("<font style=\"line-height:50%;font-size:37px;\">\n"));
}

void TestCPictureConverter::rowsAndColumnsAreNotScaled()
{
    // Colours that differ in every channel, so swapped channels or rows show.
    QImage image(3, 2, QImage::Format_RGB32);
    // Every channel differs, so swapped channels or transposed rows change the table. The BMP
    // format keeps the colours exact.
    image.setPixel(0, 0, qRgb(0x12, 0x34, 0x56));
    image.setPixel(1, 0, qRgb(0xAB, 0xCD, 0xEF));
    image.setPixel(2, 0, qRgb(0x01, 0x02, 0x03));
    image.setPixel(0, 1, qRgb(0xFE, 0xDC, 0xBA));
    image.setPixel(1, 1, qRgb(0x10, 0x20, 0x30));
    image.setPixel(2, 1, qRgb(0xFF, 0x00, 0x80));
    const QString path = SavePicture(m_dir, QStringLiteral("3x2.bmp"), image);
    CPictureConverter c(path);
    c.SetMode(HtmlTable);
    QByteArray html;
    QCOMPARE(c.ConvertToString(html), 1);
    const QByteArray expected = "<table cellspacing=0 border=0>\n"
                                "<tr style=\"height:2px;\">\n"
                                "<td bgcolor=\"#123456\"></td><td bgcolor=\"#ABCDEF\"></td>"
                                "<td bgcolor=\"#010203\"></td>\n</tr>\n"
                                "<tr style=\"height:2px;\">\n"
                                "<td bgcolor=\"#FEDCBA\"></td><td bgcolor=\"#102030\"></td>"
                                "<td bgcolor=\"#FF0080\"></td>\n</tr>\n"
                                "</table>\n";
    QCOMPARE(html, expected);
}

void TestCPictureConverter::outputSize()
{
    // 2 x 2 blocks of one colour each: the halved picture shows each block's colour, rows and
    // columns in place.
    QImage image(4, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x)
            image.setPixel(x, y, x < 2 ? qRgb(0x12, 0x34, 0x56) : qRgb(0xAB, 0xCD, 0xEF));
    }
    const QString path = SavePicture(m_dir, QStringLiteral("4x2.png"), image);
    CPictureConverter c(path);
    c.SetMode(HtmlTable);
    // Halving 4 × 2 to 2 × 1 covers exactly one single-colour 2 × 2 block per element. Each
    // element must therefore show its block's colour whatever the resampling does.
    QCOMPARE(c.SetOutputSize(2, 1), 1);
    QByteArray out;
    QCOMPARE(c.ConvertToString(out), 1);
    QCOMPARE(out,
             QByteArray("<table cellspacing=0 border=0>\n<tr style=\"height:2px;\">\n"
                        "<td bgcolor=\"#123456\"></td><td bgcolor=\"#ABCDEF\"></td>\n</tr>\n</table>\n"));
    // After a string conversion, BytesWritten counts what went into the string.
    QCOMPARE(c.BytesWritten(), out.size());

    // Half a size is refused and the size in force kept; 0 x 0 is one element per pixel again.
    QCOMPARE(c.SetOutputSize(3, 0), 0);
    QCOMPARE(c.SetOutputSize(-1, 2), 0);
    QCOMPARE(c.ConvertToString(out), 1);
    QCOMPARE(out.count("<td"), 2);
    QCOMPARE(c.SetOutputSize(0, 0), 1);
    QCOMPARE(c.ConvertToString(out), 1);
    QCOMPARE(out.count("<td"), 8);

    // The byte count of a size far too large to convert here is still exact, and lays out no
    // such row: a txt row is its characters and CR LF.
    c.SetMode(Txt);
    QCOMPARE(c.SetOutputSize(1 << 20, 1 << 20), 1);
    // 2^20 rows of 2^20 characters plus CR LF make (2^20 + 2) × 2^20 = 2^40 + 2^21 bytes, far
    // beyond an int, so the expected value is built in qint64.
    QCOMPARE(c.OutputBytes(4, 2, "\r\n"), qint64((1 << 20) + 2) << 20);
}

void TestCPictureConverter::outputBytesAreExact_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("fill");
    QTest::addColumn<QSize>("size"); // 0 x 0: one element per pixel
    QTest::addColumn<bool>("page");
    // 3 modes × 3 sizes, plus a page variant for the two HTML modes, make 11 rows. The three-byte
    // fill separates byte counts from character counts, and 40 × 30 is larger than the 23 × 11
    // picture.
    for (const auto &[name, mode] :
         {std::pair{"html", int(HtmlText)}, {"table", int(HtmlTable)}, {"txt", int(Txt)}}) {
        QTest::addRow("%s, picture size", name) << mode << QByteArray("0") << QSize(0, 0) << false;
        QTest::addRow("%s, 7 x 3", name) << mode << QByteArray("\xE4\xB8\xAD") << QSize(7, 3) << false;
        QTest::addRow("%s, enlarged 40 x 30", name) << mode << QByteArray("ab") << QSize(40, 30) << false;
        if (mode != Txt)
            QTest::addRow("%s, 7 x 3, page", name) << mode << QByteArray("0") << QSize(7, 3) << true;
    }
}

// OutputBytes is known before converting; it must be the size then written, to a file (CR LF)
// and to a string (line feeds).
void TestCPictureConverter::outputBytesAreExact()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, fill);
    QFETCH(QSize, size);
    QFETCH(bool, page);

    QImage image(23, 11, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    const QString path = SavePicture(m_dir, QStringLiteral("23x11.png"), image);
    CPictureConverter c(path);
    c.SetMode(mode);
    QCOMPARE(c.SetFillFromText(fill), 1);
    QCOMPARE(c.SetOutputSize(size.width(), size.height()), 1);
    // The page title holds <, & and >, so any escaping of it has to show up in the predicted count
    // too.
    if (page)
        c.SetPage(PageWrapper(QStringLiteral("23x11 <&>.png"), QStringLiteral("black")));

    const QString output = m_dir.filePath(QStringLiteral("23x11.out"));
    QCOMPARE(c.ConvertToFile(path, output), 1);
    const QByteArray written = ReadAll(output);
    // OutputBytes must be known from the picture size alone and equal the bytes the file then
    // receives. Every '\n' in the file must be part of a CR LF.
    QCOMPARE(c.OutputBytes(23, 11, "\r\n"), written.size());
    QCOMPARE(c.BytesWritten(), written.size());
    QCOMPARE(written.count('\n'), written.count("\r\n"));

    QByteArray text;
    QCOMPARE(c.ConvertToString(text), 1);
    // The same prediction with "\n" gives the string's size, and the string with CR LF is byte for
    // byte the file.
    QCOMPARE(c.OutputBytes(23, 11, "\n"), text.size());
    QCOMPARE(Crlf(text), written);
    const int rows = size.isNull() ? 11 : size.height();
    // Rows are counted as lines in Txt, as "<tr" in tables and as "<br>" in HTML text, and must
    // equal the set height or the picture's 11.
    QCOMPARE(text.count(mode == Txt ? "\n" : mode == HtmlTable ? "<tr" : "<br>"), rows);
    QCOMPARE(text.startsWith("<html>\n<head>\n"), page);
}

void TestCPictureConverter::modeOutOfRange()
{
    // Both values lie outside the three modes. Conversion fails, IsLoaded drops to 0, and no file
    // is created.
    for (int mode : {-1, 4}) {
        CPictureConverter c(m_blackWhite);
        c.SetMode(mode);
        QByteArray text = "previous";
        QCOMPARE(c.ConvertToString(text), 0);
        QCOMPARE(c.IsLoaded(), 0);
        const QString out = m_dir.filePath(QStringLiteral("badmode.html"));
        QCOMPARE(c.ConvertToFile(m_blackWhite, out), 0);
        QVERIFY(!QFile::exists(out));
    }
}

void TestCPictureConverter::failureLeavesNoFile_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("outputExists");

    // outputExists marks a target holding an earlier output, or a folder in the "taken" case, that
    // must survive the failure. The long name is 251 'n' characters plus ".html", 256 bytes, which
    // is longer than the 255 bytes Linux file systems commonly allow for one name.
    QTemporaryDir &d = m_dir;
    QTest::newRow("not a picture") << d.filePath(QStringLiteral("words.txt"))
                                   << d.filePath(QStringLiteral("f1/words.txt.html")) << true;
    QTest::newRow("missing picture") << d.filePath(QStringLiteral("none.png"))
                                     << d.filePath(QStringLiteral("f1/none.png.html")) << true;
    QTest::newRow("folder missing") << m_blackWhite << d.filePath(QStringLiteral("f1/missing/bw.png.html"))
                                    << false;
    QTest::newRow("name taken by a folder")
        << m_blackWhite << d.filePath(QStringLiteral("f1/taken.html")) << true;
    // Nobody may create files in /proc, not even root.
    QTest::newRow("folder not writable") << m_blackWhite << QStringLiteral("/proc/bw.png.html") << false;
    QTest::newRow("name too long") << m_blackWhite
                                   << d.filePath(QStringLiteral("f1/") + QString(251, u'n') +
                                                 QStringLiteral(".html"))
                                   << false;
}

void TestCPictureConverter::failureLeavesNoFile()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(bool, outputExists);

    // The data rows only name paths, so the files and the f1/taken.html folder they refer to are
    // created here on every run.
    QVERIFY(WriteAll(m_dir.filePath(QStringLiteral("words.txt")), "not a picture\n"));
    const QString folder = m_dir.filePath(QStringLiteral("f1"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/taken.html")));
    const bool isFolder = QFileInfo(output).isDir();
    if (outputExists && !isFolder)
        QVERIFY(WriteAll(output, "earlier output"));
    // Comparing the folder's entries before and after shows that no partial or temporary file was
    // left behind.
    const QStringList before = Entries(folder);

    CPictureConverter c;
    QCOMPARE(c.ConvertToFile(input, output), 0);
    QVERIFY(!c.ErrorString().isEmpty());
    QCOMPARE(Entries(folder), before);
    if (outputExists && !isFolder)
        QCOMPARE(ReadAll(output), QByteArray("earlier output"));
    // A folder in the output's place stays a folder.
    QCOMPARE(QFileInfo(output).isDir(), isFolder);
}

void TestCPictureConverter::diskFullLeavesNoFile()
{
    // A file size limit makes writes fail part way, as a full disk does.
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    const QString picture = SavePicture(m_dir, QStringLiteral("big.png"), image);
    const QString folder = m_dir.filePath(QStringLiteral("full"));
    QVERIFY(QDir().mkpath(folder));
    const QString output = folder + QStringLiteral("/big.png.html");
    QVERIFY(WriteAll(output, "earlier output"));

    // RLIMIT_FSIZE caps file size at 64 KiB, which the HTML for 90000 pixels exceeds, so a write
    // fails part way. SIGXFSZ must be ignored, or its default action would end the test process.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    CPictureConverter c;
    const int result = c.ConvertToFile(picture, output);
    // The limit and the handler are restored before any QCOMPARE, because a failed comparison
    // returns from the test and would leave them in force for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(result, 0);
    QVERIFY2(c.ErrorString().contains(QStringLiteral("cannot write")), qPrintable(c.ErrorString()));
    // Only the earlier output remains in the folder, and its content is unchanged.
    QCOMPARE(Entries(folder), QStringList{QStringLiteral("big.png.html")});
    QCOMPARE(ReadAll(output), QByteArray("earlier output"));
}

void TestCPictureConverter::cancelledConversionLeavesNoFile()
{
    std::atomic_bool cancel{true};
    const QString folder = m_dir.filePath(QStringLiteral("cancel"));
    QVERIFY(QDir().mkpath(folder));
    CPictureConverter c;
    // A flag already set makes the conversion fail without creating anything. Once it is cleared,
    // the same converter converts normally.
    c.SetCancelFlag(&cancel);
    QCOMPARE(c.ConvertToFile(m_blackWhite, folder + QStringLiteral("/bw.html")), 0);
    QCOMPARE(Entries(folder), QStringList());
    cancel = false;
    QCOMPARE(c.ConvertToFile(m_blackWhite, folder + QStringLiteral("/bw.html")), 1);
    QCOMPARE(Entries(folder), QStringList{QStringLiteral("bw.html")});
}

void TestCPictureConverter::replacesEarlierOutputWithUsualPermissions()
{
    const QString output = m_dir.filePath(QStringLiteral("perm.txt"));
    QFile::remove(output);
    // With umask 022, a new file's permissions must come out as 0666 & ~022 = 0644. The old mask
    // is restored right after the call.
    const mode_t mask = umask(022);
    CPictureConverter c;
    c.SetMode(Txt);
    QCOMPARE(c.ConvertToFile(m_blackWhite, output), 1);
    umask(mask);
    struct stat st
    {
    };
    QCOMPARE(stat(QFile::encodeName(output).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0644));

    // The longer earlier content must be fully replaced, leaving no tail after the new bytes.
    QVERIFY(WriteAll(output, "a much longer earlier output that must not survive in part"));
    QCOMPARE(c.ConvertToFile(m_blackWhite, output), 1);
    QCOMPARE(ReadAll(output), Crlf(BlackWhiteText));
}

void TestCPictureConverter::stringSinkKeepsTextOnOpenFailure()
{
    CPictureConverter c(m_blackWhite);
    // ConvertToString reads the file at Path again, so moving it away makes the conversion fail.
    // The file is moved back before any comparison, because a failed comparison would otherwise
    // leave bw.png missing for the later tests.
    QVERIFY(QFile::rename(m_blackWhite, m_blackWhite + QStringLiteral(".moved")));
    QByteArray text = "kept";
    const int result = c.ConvertToString(text);
    QVERIFY(QFile::rename(m_blackWhite + QStringLiteral(".moved"), m_blackWhite));
    QCOMPARE(result, 0);
    QCOMPARE(c.IsLoaded(), 0);
    QCOMPARE(text, QByteArray("kept"));
}

void TestCPictureConverter::streamMatchesOtherOutputs_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("pipe");

    // 3 modes × 3 formats × 2 targets make 18 rows, named with each mode's number.
    for (const int mode : {int(HtmlText), int(HtmlTable), int(Txt)}) {
        for (const char *format : {"jpg", "png", "bmp"}) {
            for (const bool pipe : {false, true}) {
                const QByteArray name =
                    QByteArray::number(mode) + ' ' + format + (pipe ? " to a pipe" : " to a file");
                QTest::newRow(name.constData()) << mode << QString::fromLatin1(format) << pipe;
            }
        }
    }
}

void TestCPictureConverter::streamMatchesOtherOutputs()
{
    QFETCH(int, mode);
    QFETCH(QString, format);
    QFETCH(bool, pipe);

    // Tall enough for several blocks of rows and several buffers of output.
    QImage image(211, 530, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x & 255, (y * 3) & 255, (x * y) & 255));
    const QString picture = SavePicture(m_dir, QStringLiteral("stream.") + format, image);
    QVERIFY(!picture.isEmpty());

    // All three outputs come from the same saved file, so even the lossy JPEG must give identical
    // bytes each way. A stream gets line feeds, as the string does.
    CPictureConverter c(picture);
    c.SetMode(mode);
    QByteArray expected;
    QCOMPARE(c.ConvertToString(expected), 1);
    const QString file = m_dir.filePath(QStringLiteral("stream.out"));
    QCOMPARE(c.ConvertToFile(picture, file), 1);
    QCOMPARE(ReadAll(file), Crlf(expected));

    QByteArray streamed;
    if (pipe) {
        // A reader drains the pipe while the conversion writes into it.
        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        // The reader thread drains the pipe while the conversion writes, so the writer does not
        // block once the pipe's buffer fills. Closing the write end afterwards gives the reader
        // its end of file.
        std::thread reader([&streamed, fd = fds[0]] {
            char buffer[65536];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                streamed.append(buffer, n);
            ::close(fd);
        });
        const int result = c.ConvertToStream(picture, fds[1], QStringLiteral("the pipe"));
        ::close(fds[1]);
        reader.join();
        QCOMPARE(result, 1);
    } else {
        const QString target = m_dir.filePath(QStringLiteral("stream.fd"));
        const int fd =
            ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        const int result = c.ConvertToStream(picture, fd, QStringLiteral("the file"));
        ::close(fd);
        QCOMPARE(result, 1);
        streamed = ReadAll(target);
    }
    QCOMPARE(streamed.size(), expected.size());
    QCOMPARE(streamed, expected);
}

void TestCPictureConverter::streamToFullDeviceFails()
{
    // Every write to /dev/full fails with "no space left on device". The name passed to
    // ConvertToStream appears in ErrorString.
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        QSKIP("no /dev/full here");
    CPictureConverter c;
    c.SetMode(Txt);
    const int result = c.ConvertToStream(m_blackWhite, fd, QStringLiteral("standard output"));
    ::close(fd);
    QCOMPARE(result, 0);
    QVERIFY2(c.ErrorString().startsWith(QStringLiteral("cannot write to standard output: ")),
             qPrintable(c.ErrorString()));
}

void TestCPictureConverter::pixelLimitFromEnvironment_data()
{
    QTest::addColumn<QByteArray>("value"); // of TAVOLINE_MAX_PIXELS; empty: unset
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<int>("converts"); // the 2 x 1 picture

    // The 2 × 1 picture has 2 pixels, so a limit of 2 converts and a limit of 1 refuses. "none"
    // gives 0, which converts. Text that is not a number, and "0", fall back to DefaultMaxPixels.
    QTest::newRow("unset") << QByteArray() << PictureSource::DefaultMaxPixels << 1;
    QTest::newRow("above the picture") << QByteArray("2") << qint64(2) << 1;
    QTest::newRow("below the picture") << QByteArray("1") << qint64(1) << 0;
    QTest::newRow("none") << QByteArray("none") << qint64(0) << 1;
    QTest::newRow("not a number") << QByteArray("lots") << PictureSource::DefaultMaxPixels << 1;
    QTest::newRow("zero") << QByteArray("0") << PictureSource::DefaultMaxPixels << 1;
}

// The window's limit comes from TAVOLINE_MAX_PIXELS through the settings it hands to converters.
void TestCPictureConverter::pixelLimitFromEnvironment()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, limit);
    QFETCH(int, converts);
    if (value.isEmpty())
        qunsetenv("TAVOLINE_MAX_PIXELS");
    else
        qputenv("TAVOLINE_MAX_PIXELS", value);
    ConversionSettings settings(Txt, QByteArray("0"), 10);
    settings.maxPixels = ConversionSettings::MaxPixelsFromEnvironment();
    // The variable is cleared as soon as it has been read and before any comparison, so it never
    // reaches later tests.
    qunsetenv("TAVOLINE_MAX_PIXELS");
    QCOMPARE(settings.maxPixels, limit);

    CPictureConverter converter;
    settings.ApplyTo(converter);
    const QString out = m_dir.filePath(QStringLiteral("limit.txt"));
    QCOMPARE(converter.ConvertToFile(m_blackWhite, out), converts);
    QCOMPARE(QFile::exists(out), converts == 1);
    // The refusal names the picture's size and the limit in force.
    if (!converts)
        QCOMPARE(converter.ErrorString(),
                 QStringLiteral("too many pixels: 2 x 1 (limit 1); --max-pixels raises it"));
    QFile::remove(out);
}

QTEST_GUILESS_MAIN(TestCPictureConverter)
#include "tst_CPictureConverter.moc"
