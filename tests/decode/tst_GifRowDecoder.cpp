#include "GifFiles.h"
#include "GifRowDecoder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using GifFiles::Frame;
using GifFiles::Picture;

namespace {

const GifColorType Black{0, 0, 0};
const GifColorType Red{255, 0, 0};
const GifColorType Green{0, 255, 0};
const GifColorType Blue{0, 0, 255};
const GifColorType White{255, 255, 255};
const GifColorType Yellow{255, 255, 0};
const BackgroundColour Grey(0x80, 0x80, 0x80);

// Global table: 0 black, 1 red, 2 green, 3 blue.
const std::vector<GifColorType> Global{Black, Red, Green, Blue};
// A local table: 0 white, 1 yellow.
const std::vector<GifColorType> Local{White, Yellow};

// Rows written as letters, one a pixel: K black, R red, G green, B blue, W white, Y yellow, P the
// grey background.
QByteArray Pixels(const char *letters)
{
    QByteArray rgb;
    for (const char *c = letters; *c; ++c) {
        switch (*c) {
        case 'K':
            rgb.append("\x00\x00\x00", 3);
            break;
        case 'R':
            rgb.append("\xff\x00\x00", 3);
            break;
        case 'G':
            rgb.append("\x00\xff\x00", 3);
            break;
        case 'B':
            rgb.append("\x00\x00\xff", 3);
            break;
        case 'W':
            rgb.append("\xff\xff\xff", 3);
            break;
        case 'Y':
            rgb.append("\xff\xff\x00", 3);
            break;
        case 'P':
            rgb.append("\x80\x80\x80", 3);
            break;
        default:
            break;
        }
    }
    return rgb;
}

Frame Area(int x, int y, int w, int h, std::vector<GifPixelType> indexes)
{
    Frame f;
    f.x = x;
    f.y = y;
    f.width = w;
    f.height = h;
    f.indexes = std::move(indexes);
    return f;
}

struct Decoded
{
    bool opened = false;
    bool read = false;
    QByteArray rows;
    QString error;
    DecodeFailure failure = DecodeFailure::None;
    QString warning;
};

// Every row of frame index of the file, decoded with the settings given.
Decoded Decode(const QString &path, int frame = 0, BackgroundColour background = {}, bool keep = false,
               uchar fill = 0)
{
    Decoded out;
    GifRowDecoder decoder;
    DecodeOptions options;
    options.memoryBudget = qint64(1) << 30;
    options.background = background;
    options.keepDamaged = keep;
    options.bufferFill = fill;
    decoder.SetOptions(options);
    out.opened = decoder.Open(path);
    if (out.opened && (frame == 0 || decoder.SelectFrame(frame))) {
        QByteArray rows(qsizetype(decoder.Width()) * decoder.Height() * 3, char(fill));
        out.read = true;
        // A few rows at a time, as the decode-ahead ring asks for them.
        for (int y = 0; y < decoder.Height() && out.read; y += 2) {
            const int n = std::min(2, decoder.Height() - y);
            out.read = decoder.ReadRows(
                reinterpret_cast<uchar *>(rows.data()) + qsizetype(y) * decoder.Width() * 3, n);
        }
        if (out.read)
            out.rows = rows;
    }
    out.error = decoder.ErrorString();
    out.failure = decoder.Failure();
    out.warning = decoder.Warning();
    return out;
}

QByteArray Unpack(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? qUncompress(file.readAll()) : QByteArray();
}

// Three frames of 3 x 1 and a fourth of one pixel: red everywhere and kept, green at x 1 and
// cleared, blue at x 2 and put back, green at x 0.
Picture Animation()
{
    Picture p{3, 1, Global, 0, 2, {}};
    Frame f0 = Area(0, 0, 3, 1, {1, 1, 1});
    f0.disposal = DISPOSE_DO_NOT;
    f0.delay = 7;
    Frame f1 = Area(1, 0, 1, 1, {2});
    f1.disposal = DISPOSE_BACKGROUND;
    f1.delay = 20;
    Frame f2 = Area(2, 0, 1, 1, {3});
    f2.disposal = DISPOSE_PREVIOUS;
    Frame f3 = Area(0, 0, 1, 1, {2});
    p.frames = {f0, f1, f2, f3};
    return p;
}

} // namespace

class TestGifRowDecoder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void giflibFiles_data();
    void giflibFiles();
    void composition_data();
    void composition();
    void frames();
    void framesInAnyOrder();
    void damage_data();
    void damage();
    void hostileFiles_data();
    void hostileFiles();
    void firstFrameStreams();

private:
    QString Save(const QString &name, const QByteArray &bytes);
    QTemporaryDir m_dir;
};

void TestGifRowDecoder::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString TestGifRowDecoder::Save(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

void TestGifRowDecoder::giflibFiles_data()
{
    QTest::addColumn<QString>("path");
    const QDir dir(QStringLiteral(TAVOLINE_TEST_DATA "/giflib"));
    const QStringList names = dir.entryList({QStringLiteral("*.gif")}, QDir::Files, QDir::Name);
    QVERIFY(names.size() >= 9);
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << dir.filePath(name);
}

// giflib's own pictures, exactly as its gif2rgb composes their first frames, with either fill.
void TestGifRowDecoder::giflibFiles()
{
    QFETCH(QString, path);
    const QByteArray expected = Unpack(path + QStringLiteral(".rgb.z"));
    QVERIFY(!expected.isEmpty());
    for (const uchar fill : {uchar(85), uchar(170)}) {
        const Decoded d = Decode(path, 0, {}, false, fill);
        QVERIFY2(d.read, qPrintable(d.error));
        QVERIFY(d.rows == expected);
        QVERIFY(d.warning.isEmpty());
    }
}

void TestGifRowDecoder::composition_data()
{
    QTest::addColumn<QByteArray>("gif");
    QTest::addColumn<bool>("onBackground");
    QTest::addColumn<QByteArray>("expected");

    // A frame smaller than the screen: what it does not cover is the screen's background colour
    // (the global table's), or the background colour set.
    Picture small{4, 2, Global, 2, -1, {Area(1, 0, 2, 1, {1, 3})}};
    QTest::newRow("small frame") << GifFiles::Make(small) << false
                                 << Pixels("GRBG"
                                           "GGGG");
    QTest::newRow("small frame, on a background") << GifFiles::Make(small) << true
                                                  << Pixels("PRBP"
                                                            "PPPP");
    Picture local = small;
    local.frames[0].local = Local;
    local.frames[0].indexes = {0, 1};
    QTest::newRow("local table") << GifFiles::Make(local) << false
                                 << Pixels("GWYG"
                                           "GGGG");
    QTest::newRow("local table, on a background") << GifFiles::Make(local) << true
                                                  << Pixels("PWYP"
                                                            "PPPP");
    // Without a global table the screen has no colour of its own: black.
    QByteArray noGlobal = GifFiles::Make(local);
    noGlobal[10] = char(noGlobal[10] & 0x7f);
    noGlobal.remove(13, 3 * 4);
    QTest::newRow("no global table") << noGlobal << false
                                     << Pixels("KWYK"
                                               "KKKK");

    // The transparent colour shows what is below.
    Picture transparent{3, 1, Global, 2, -1, {Area(0, 0, 3, 1, {1, 0, 3})}};
    transparent.frames[0].transparent = 0;
    QTest::newRow("transparent") << GifFiles::Make(transparent) << false << Pixels("RGB");
    QTest::newRow("transparent, on a background") << GifFiles::Make(transparent) << true << Pixels("RPB");
    transparent.frames[0].transparent = NO_TRANSPARENT_COLOR;
    transparent.frames[0].control = true;
    QTest::newRow("control block, no transparency") << GifFiles::Make(transparent) << true << Pixels("RKB");

    // Interlaced, stored in pass order (frame rows 0, 2, 1, 3), at an offset.
    Picture interlaced{2, 5, Global, 0, -1, {Area(0, 1, 1, 4, {1, 2, 3, 1})}};
    interlaced.frames[0].interlaced = true;
    QTest::newRow("interlaced, offset") << GifFiles::Make(interlaced) << false
                                        << Pixels("KK"
                                                  "RK"
                                                  "BK"
                                                  "GK"
                                                  "RK");
    // A frame reaching past the screen is cut at its edges.
    Picture past{2, 2, Global, 0, -1, {Area(1, 1, 2, 2, {1, 2, 3, 1})}};
    QTest::newRow("past the screen") << GifFiles::Make(past) << false
                                     << Pixels("KK"
                                               "KR");
    Picture pastInterlaced = past;
    pastInterlaced.frames[0].interlaced = true;
    QTest::newRow("past the screen, interlaced") << GifFiles::Make(pastInterlaced) << false
                                                 << Pixels("KK"
                                                           "KR");
    // Only the trailer missing: no pixel is.
    QByteArray noTrailer = GifFiles::Make(small);
    noTrailer.chop(1);
    QTest::newRow("no trailer") << noTrailer << false
                                << Pixels("GRBG"
                                          "GGGG");
}

void TestGifRowDecoder::composition()
{
    QFETCH(QByteArray, gif);
    QFETCH(bool, onBackground);
    QFETCH(QByteArray, expected);
    QVERIFY(!gif.isEmpty());
    const QString path = Save(QStringLiteral("c.gif"), gif);
    for (const uchar fill : {uchar(85), uchar(170)}) {
        const Decoded d = Decode(path, 0, onBackground ? Grey : BackgroundColour(), false, fill);
        QVERIFY2(d.read, qPrintable(d.error));
        QCOMPARE(d.rows.toHex(), expected.toHex());
        QVERIFY(d.warning.isEmpty());
    }
}

// Each frame composed over the ones before, as each earlier frame's disposal leaves them.
void TestGifRowDecoder::frames()
{
    const QString path = Save(QStringLiteral("a.gif"), GifFiles::Make(Animation()));
    GifRowDecoder decoder;
    QVERIFY(decoder.Open(path));
    QCOMPARE(decoder.FrameCount(), 4);
    QCOMPARE(decoder.LoopCount(), 3); // two repetitions after the first showing
    QCOMPARE(decoder.Frame(0).delayMs, 70);
    QCOMPARE(decoder.Frame(1).delayMs, 200);
    QCOMPARE(decoder.Frame(1).disposal, FrameDisposal::Background);
    QCOMPARE(decoder.Frame(2).disposal, FrameDisposal::Previous);
    QCOMPARE(decoder.Frame(3).disposal, FrameDisposal::Unspecified);
    QCOMPARE(decoder.Frame(2).x, 2);
    QCOMPARE(decoder.Frame(2).width, 1);

    const QByteArray expected[4] = {Pixels("RRR"), Pixels("RGR"), Pixels("RKB"), Pixels("GKR")};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(Decode(path, i).rows.toHex(), expected[i].toHex());
    }
    QCOMPARE(Decode(path, 2, Grey).rows.toHex(), Pixels("RPB").toHex());

    // No NETSCAPE2.0 block: played once; 0 in it: for ever.
    Picture once = Animation();
    once.loops = -1;
    QVERIFY(decoder.Open(Save(QStringLiteral("once.gif"), GifFiles::Make(once))));
    QCOMPARE(decoder.LoopCount(), 1);
    once.loops = 0;
    QVERIFY(decoder.Open(Save(QStringLiteral("ever.gif"), GifFiles::Make(once))));
    QCOMPARE(decoder.LoopCount(), 0);
    QVERIFY(!decoder.SelectFrame(4));
}

// One decoder asked for frames forwards, backwards and part way through a frame's rows.
void TestGifRowDecoder::framesInAnyOrder()
{
    const QString path = Save(QStringLiteral("a.gif"), GifFiles::Make(Animation()));
    GifRowDecoder decoder;
    DecodeOptions options;
    options.memoryBudget = 1000;
    decoder.SetOptions(options);
    QVERIFY(decoder.Open(path));
    QByteArray row(9, '\0');
    auto rowOf = [&](int frame) {
        if (!decoder.SelectFrame(frame) || !decoder.ReadRows(reinterpret_cast<uchar *>(row.data()), 1))
            return QByteArray();
        return row.toHex();
    };
    QCOMPARE(rowOf(3), Pixels("GKR").toHex());
    QCOMPARE(rowOf(1), Pixels("RGR").toHex());
    QCOMPARE(rowOf(2), Pixels("RKB").toHex());
    QCOMPARE(rowOf(0), Pixels("RRR").toHex());
    QCOMPARE(rowOf(0), Pixels("RRR").toHex());
    QCOMPARE(rowOf(3), Pixels("GKR").toHex());
}

void TestGifRowDecoder::damage_data()
{
    QTest::addColumn<QByteArray>("gif");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QByteArray>("kept"); // the rows kept, empty: only that they are made

    Picture p{4, 3, Global, 2, -1, {Area(0, 0, 4, 3, {1, 1, 1, 1, 3, 3, 3, 3, 1, 3, 1, 3})}};
    const QByteArray whole = GifFiles::Make(p);
    QTest::newRow("cut in the pixels")
        << whole.left(whole.size() - 6) << u"file ends early"_qs << QByteArray();
    QTest::newRow("no image") << whole.left(13 + 12) + ';' << u"no image"_qs
                              << Pixels("GGGG"
                                        "GGGG"
                                        "GGGG");
    QByteArray noTable = whole;
    noTable[10] = char(noTable[10] & 0x7f);
    noTable.remove(13, 3 * 4);
    QTest::newRow("no colour table") << noTable << u"no colour table"_qs
                                     << Pixels("GGGG"
                                               "GGGG"
                                               "GGGG")
                                            .replace('\xff', '\0');
    QByteArray broken = whole;
    broken[whole.size() - 1] = '\x05'; // no trailer, but a byte no block starts with
    QTest::newRow("unknown block") << broken << QString()
                                   << Pixels("RRRR"
                                             "BBBB"
                                             "RBRB");
    // Damage in a later frame fails the first one too, unless damaged pictures are kept.
    const QByteArray animation = GifFiles::Make(Animation());
    QTest::newRow("cut in a later frame")
        << animation.left(animation.size() - 4) << u"file ends early"_qs << Pixels("RRR");
}

// Damage fails the decoding with its reason; kept, the rows read are handed out with a warning,
// the same whatever the buffers held.
void TestGifRowDecoder::damage()
{
    QFETCH(QByteArray, gif);
    QFETCH(QString, reason);
    QFETCH(QByteArray, kept);
    const QString path = Save(QStringLiteral("d.gif"), gif);
    const Decoded failed = Decode(path);
    QVERIFY(!failed.read);
    QCOMPARE(failed.failure, DecodeFailure::Damaged);
    QVERIFY2(failed.error.startsWith(QStringLiteral("damaged picture: ") + reason), qPrintable(failed.error));

    const Decoded a = Decode(path, 0, {}, true, 85);
    const Decoded b = Decode(path, 0, {}, true, 170);
    QVERIFY2(a.read && b.read, qPrintable(a.error));
    QVERIFY(a.rows == b.rows);
    QVERIFY2(a.warning.startsWith(QStringLiteral("damaged picture: ") + reason), qPrintable(a.warning));
    if (!kept.isEmpty())
        QCOMPARE(a.rows.toHex(), kept.toHex());
}

void TestGifRowDecoder::hostileFiles_data()
{
    QTest::addColumn<QString>("path");
    for (const char *folder : {"damaged", "nondet"}) {
        const QDir dir(QStringLiteral(TAVOLINE_TEST_DATA "/hostile/") + QLatin1String(folder));
        for (const QString &name : dir.entryList({QStringLiteral("*.gif")}, QDir::Files, QDir::Name))
            QTest::newRow(qPrintable(QLatin1String(folder) + u'/' + name)) << dir.filePath(name);
    }
}

// Files that Pillow and ImageMagick refuse, and files whose output changed with what memory held:
// each is refused as damaged (or, with no size, not taken at all); kept, it gives the same rows
// whatever the buffers held, with a warning.
void TestGifRowDecoder::hostileFiles()
{
    QFETCH(QString, path);
    const Decoded failed = Decode(path);
    QVERIFY(!failed.read);
    QCOMPARE(failed.failure, DecodeFailure::Damaged);
    const Decoded a = Decode(path, 0, {}, true, 85);
    const Decoded b = Decode(path, 0, {}, true, 170);
    QCOMPARE(a.opened, b.opened);
    if (!a.opened)
        return;
    QVERIFY(a.read && b.read);
    QVERIFY(a.rows == b.rows);
    QVERIFY(!a.warning.isEmpty());
}

// A first frame that is not interlaced is decoded a line at a time; an interlaced one on a canvas.
void TestGifRowDecoder::firstFrameStreams()
{
    GifRowDecoder decoder;
    DecodeOptions options;
    options.memoryBudget = 0;
    decoder.SetOptions(options);
    QVERIFY(decoder.Open(QStringLiteral(TAVOLINE_TEST_DATA "/giflib/treescap.gif")));
    QVERIFY(decoder.Streams());
    QCOMPARE(decoder.HeldBytes(), qint64(0));
    QVERIFY(!decoder.Open(QStringLiteral(TAVOLINE_TEST_DATA "/giflib/treescap-interlaced.gif")));
    QCOMPARE(decoder.Failure(), DecodeFailure::TooLarge);
    options.memoryBudget = 40 * 40 * 3;
    decoder.SetOptions(options);
    QVERIFY(decoder.Open(QStringLiteral(TAVOLINE_TEST_DATA "/giflib/treescap-interlaced.gif")));
    QVERIFY(!decoder.Streams());
}

QTEST_GUILESS_MAIN(TestGifRowDecoder)
#include "tst_GifRowDecoder.moc"
