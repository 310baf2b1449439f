// Animated WebP through libwebp's animation decoder: the frames composed on the canvas (offsets,
// blending, both disposals) against the expected pixels, the frames' delays and loop count, any
// order of frames, and what the picture source makes of such a file.
#include "PictureSource.h"
#include "QtGuiReaders.h"
#include "WebpAnimationDecoder.h"
#include "WebpFiles.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using WebpFiles::Frame;

// Pixels named by letters: R, G, B, black K, white W, and T for a transparent one (over the
// background P when decoded on one).
std::vector<uint8_t> Rgba(const char *pixels)
{
    std::vector<uint8_t> out;
    for (const char *p = pixels; *p; ++p) {
        switch (*p) {
        case 'R':
            out.insert(out.end(), {255, 0, 0, 255});
            break;
        case 'G':
            out.insert(out.end(), {0, 255, 0, 255});
            break;
        case 'B':
            out.insert(out.end(), {0, 0, 255, 255});
            break;
        case 'W':
            out.insert(out.end(), {255, 255, 255, 255});
            break;
        default:
            out.insert(out.end(), {0, 0, 0, 0});
            break;
        }
    }
    return out;
}

DecodeOptions Options(qint64 budget, const BackgroundColour &background = BackgroundColour())
{
    DecodeOptions options;
    options.memoryBudget = budget;
    options.background = background;
    return options;
}

const BackgroundColour Grey = BackgroundColour::FromName(QStringLiteral("#808080"));

QByteArray Rgb(const char *pixels)
{
    QByteArray out;
    for (const char *p = pixels; *p; ++p) {
        switch (*p) {
        case 'R':
            out.append("\xff\x00\x00", 3);
            break;
        case 'G':
            out.append("\x00\xff\x00", 3);
            break;
        case 'B':
            out.append("\x00\x00\xff", 3);
            break;
        case 'P':
            out.append("\x80\x80\x80", 3);
            break;
        case 'W':
            out.append("\xff\xff\xff", 3);
            break;
        default:
            out.append("\x00\x00\x00", 3);
            break;
        }
    }
    return out;
}

Frame Area(int x, int y, int width, int height, const char *pixels, int duration, bool dispose, bool blend)
{
    Frame frame;
    frame.x = x;
    frame.y = y;
    frame.width = width;
    frame.height = height;
    frame.rgba = Rgba(pixels);
    frame.durationMs = duration;
    frame.disposeToBackground = dispose;
    frame.blend = blend;
    return frame;
}

// On a 4 x 2 canvas: red all over; green over the right half, cleared after it; blue at the top
// left, blended; then the right half again with transparent pixels blended (what is below shows)
// and the left half with a transparent pixel not blended (it replaces what is below).
WebpFiles::Animation Animation()
{
    return {4,
            2,
            3,
            {Area(0, 0, 4, 2, "RRRRRRRR", 70, false, false), Area(2, 0, 2, 2, "GGGG", 200, true, true),
             Area(0, 0, 2, 1, "BB", 0, false, true), Area(2, 0, 2, 2, "TGTB", 40, false, true),
             Area(0, 0, 2, 2, "TRRR", 30, false, false)}};
}

} // namespace

class TestWebpAnimationDecoder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void frames();
    void composition_data();
    void composition();
    void framesInAnyOrder();
    void pictureSource();
    void damaged();
    void firstFrameAsQtsReader_data();
    void firstFrameAsQtsReader();

private:
    QString Save(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }
    QByteArray Decode(int frame, const BackgroundColour &background)
    {
        WebpAnimationDecoder decoder;
        decoder.SetOptions(Options(1 << 20, background));
        QByteArray rows(4 * 2 * 3, '\0');
        if (!decoder.Open(m_path) || !decoder.SelectFrame(frame) ||
            !decoder.ReadRows(reinterpret_cast<uchar *>(rows.data()), 2))
            return {};
        return rows;
    }

    QTemporaryDir m_dir;
    QString m_path;
};

void TestWebpAnimationDecoder::initTestCase()
{
    QtGuiReaders::Register();
    QVERIFY(m_dir.isValid());
    const QByteArray file = WebpFiles::Make(Animation());
    QVERIFY(!file.isEmpty());
    QVERIFY(WebpAnimationDecoder::Recognizes(file.left(32)));
    m_path = Save(QStringLiteral("a.webp"), file);
    QVERIFY(!m_path.isEmpty());
}

void TestWebpAnimationDecoder::frames()
{
    WebpAnimationDecoder decoder;
    decoder.SetOptions(Options(1 << 20));
    QVERIFY(decoder.Open(m_path));
    QCOMPARE(decoder.Width(), 4);
    QCOMPARE(decoder.Height(), 2);
    QCOMPARE(decoder.FrameCount(), 5);
    QCOMPARE(decoder.LoopCount(), 3);
    QCOMPARE(decoder.Frame(0).delayMs, 70);
    QCOMPARE(decoder.Frame(1).delayMs, 200);
    QCOMPARE(decoder.Frame(2).delayMs, 0);
    QCOMPARE(decoder.Frame(2).ShownMs(), 100);
    QCOMPARE(decoder.Frame(1).disposal, FrameDisposal::Background);
    QCOMPARE(decoder.Frame(3).disposal, FrameDisposal::Keep);
    QCOMPARE(decoder.Frame(1).x, 2);
    QCOMPARE(decoder.Frame(2).width, 2);
    QCOMPARE(decoder.Frame(2).height, 1);
    QVERIFY(!decoder.SelectFrame(5));
}

void TestWebpAnimationDecoder::composition_data()
{
    QTest::addColumn<int>("frame");
    QTest::addColumn<bool>("onBackground");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("first") << 0 << true
                           << Rgb("RRRR"
                                  "RRRR");
    QTest::newRow("offset") << 1 << true
                            << Rgb("RRGG"
                                   "RRGG");
    // The green area is cleared to transparent before the blue is blended in.
    QTest::newRow("after a disposal") << 2 << true
                                      << Rgb("BBPP"
                                             "RRPP");
    QTest::newRow("after a disposal, no background") << 2 << false
                                                     << Rgb("BBKK"
                                                            "RRKK");
    QTest::newRow("blended with transparent pixels") << 3 << true
                                                     << Rgb("BBPG"
                                                            "RRPB");
    QTest::newRow("not blended") << 4 << true
                                 << Rgb("PRPG"
                                        "RRPB");
}

void TestWebpAnimationDecoder::composition()
{
    QFETCH(int, frame);
    QFETCH(bool, onBackground);
    QFETCH(QByteArray, expected);
    QCOMPARE(Decode(frame, onBackground ? Grey : BackgroundColour()).toHex(), expected.toHex());
}

void TestWebpAnimationDecoder::framesInAnyOrder()
{
    WebpAnimationDecoder decoder;
    decoder.SetOptions(Options(1 << 20, Grey));
    QVERIFY(decoder.Open(m_path));
    QByteArray rows(4 * 2 * 3, '\0');
    const auto framed = [&](int frame) {
        if (!decoder.SelectFrame(frame) || !decoder.ReadRows(reinterpret_cast<uchar *>(rows.data()), 2))
            return QByteArray();
        return rows.toHex();
    };
    // Without SelectFrame, the first frame.
    QVERIFY(decoder.ReadRows(reinterpret_cast<uchar *>(rows.data()), 2));
    QCOMPARE(rows.toHex(), Rgb("RRRRRRRR").toHex());
    QCOMPARE(framed(4), Rgb("PRPG"
                            "RRPB")
                            .toHex());
    QCOMPARE(framed(1), Rgb("RRGG"
                            "RRGG")
                            .toHex());
    QCOMPARE(framed(3), Rgb("BBPG"
                            "RRPB")
                            .toHex());
    QCOMPARE(framed(3), Rgb("BBPG"
                            "RRPB")
                            .toHex());
    QCOMPARE(framed(0), Rgb("RRRR"
                            "RRRR")
                            .toHex());
}

// The source picks the decoder by the file's first bytes: the information counts the frames and
// their time as they are played, and the rows come frame by frame.
void TestWebpAnimationDecoder::pictureSource()
{
    PictureInfo info;
    QVERIFY(PictureSource::Info(m_path, info));
    QCOMPARE(info.width, 4u);
    QCOMPARE(info.height, 2u);
    QCOMPARE(info.formatText, QStringLiteral("image/webp"));
    QCOMPARE(info.frames, 5);
    QCOMPARE(info.durationMs, 70 + 200 + 100 + 40 + 30);

    PictureSource source;
    QVERIFY(source.Open(m_path, Options(-1, Grey)));
    QCOMPARE(source.FrameCount(), 5);
    QCOMPARE(source.LoopCount(), 3);
    for (int frame : {0, 2, 1}) {
        QVERIFY(source.SelectFrame(frame));
        QByteArray rows;
        for (int y = 0; y < 2; ++y) {
            const uchar *row = source.NextRow();
            QVERIFY(row);
            rows.append(reinterpret_cast<const char *>(row), 12);
        }
        QCOMPARE(rows.toHex(), Decode(frame, Grey).toHex());
    }
}

void TestWebpAnimationDecoder::damaged()
{
    const QByteArray file = WebpFiles::Make(Animation());
    WebpAnimationDecoder decoder;
    decoder.SetOptions(Options(1 << 20));
    // Cut in its last frame: the demuxer refuses the whole file.
    QVERIFY(!decoder.Open(Save(QStringLiteral("cut.webp"), file.left(file.size() - 4))));
    QCOMPARE(decoder.Failure(), DecodeFailure::Damaged);
    // Nothing but the header.
    QVERIFY(!decoder.Open(Save(QStringLiteral("header.webp"), file.left(30))));
    QCOMPARE(decoder.Failure(), DecodeFailure::Damaged);
    // A budget too small for the canvases is refused before decoding.
    decoder.SetOptions(Options(50));
    QVERIFY(!decoder.Open(m_path));
    QCOMPARE(decoder.Failure(), DecodeFailure::TooLarge);
}

void TestWebpAnimationDecoder::firstFrameAsQtsReader_data()
{
    QTest::addColumn<bool>("onBackground");
    QTest::newRow("colour channels as stored") << false;
    QTest::newRow("on a background") << true;
}

// Qt's reader, which took animated WebP files before, shows the first frame alone: the same
// pixels come now, also for a first frame smaller than the canvas, with transparent pixels.
void TestWebpAnimationDecoder::firstFrameAsQtsReader()
{
    QFETCH(bool, onBackground);
    WebpFiles::Animation animation = Animation();
    animation.frames[0] = Area(2, 0, 2, 2, "GTBW", 70, false, true);
    const QString path = Save(QStringLiteral("offset.webp"), WebpFiles::Make(animation));
    QByteArray rows[2];
    for (int qt = 0; qt < 2; ++qt) {
        PictureSource source;
        source.SetRowDecoding(qt == 1);
        QVERIFY2(source.Open(path, Options(-1, onBackground ? Grey : BackgroundColour())),
                 qPrintable(source.ErrorString()));
        QCOMPARE(source.Width(), 4);
        for (int y = 0; y < 2; ++y) {
            const uchar *row = source.NextRow();
            QVERIFY(row);
            rows[qt].append(reinterpret_cast<const char *>(row), 12);
        }
    }
    QCOMPARE(rows[1].toHex(), rows[0].toHex());
    if (onBackground)
        QCOMPARE(rows[1].toHex(), Rgb("PPGP"
                                      "PPBW")
                                      .toHex());
}

QTEST_MAIN(TestWebpAnimationDecoder)
#include "tst_WebpAnimationDecoder.moc"
