/*
 * Builds TGA files in memory from a 5 x 4 pattern, writes each to a temporary directory and reads
 * it back through PictureSource, comparing the RGB rows with those the pattern predicts.
 * StoredPixels puts the pattern in file order and fills the colour map, Tga wraps those pixels in
 * the 18-byte header, a 3-byte identification field, the map and either raw pixels or run and raw
 * packets, Expected works out the rows and Decode collects what the source gives. The layouts test
 * covers every kind, encoding and corner; damage cuts or corrupts files; refused changes single
 * header bytes. initTestCase must run first so the readers are registered and the directory
 * exists.
 */
#include "PictureSource.h"
#include "QtGuiReaders.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <vector>

// TGA pictures without the 2.0 footer (and one with it), written here from a pattern in every
// layout the format has: uncompressed and run-length encoded, grey, colour-mapped and 15- to
// 32-bit colour, stored from each corner.

using TestFiles::WriteAll;

namespace {

using Rgba = std::array<uchar, 4>;

constexpr int W = 5;
constexpr int H = 4;

// A 5-bit channel as the decoder widens it.
uchar Widen5(int v)
{
    // Rounds v * 255 / 31 to the nearest whole number: v = 16 gives (4080 + 15) / 31 = 132, and
    // To5(132) gives 16 back.
    return uchar((v * 255 + 15) / 31);
}

// The pattern, top row first: colours exact in 5 bits (so 15/16-bit files hold them too),
// opacities 0, 255 and between, two equal neighbours in each row (runs).
std::vector<Rgba> Pattern(bool grey, bool oneBitAlpha)
{
    std::vector<Rgba> p;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Only the colour channels match; the opacity still follows x. So the stored pixels of
            // columns 0 and 1 are equal just where no opacity is stored, as in 24-bit files.
            const int k = x == 1 ? 0 : x; // pixels 0 and 1 alike
            const uchar r = Widen5((k * 7 + y * 5) % 32), g = Widen5((k * 3 + y * 11 + 4) % 32),
                        b = Widen5((k * 13 + y * 3 + 9) % 32);
            // One-bit opacities form a checkerboard of 0 and 255. Otherwise 255 falls where x + y
            // is a multiple of 3, and elsewhere (60 * (x + y)) % 256 applies, so x + y = 5 gives
            // 44.
            const uchar a = oneBitAlpha ? uchar((x + y) % 2 ? 255 : 0)
                                        : uchar((x + y) % 3 == 0 ? 255 : 60 * (x + y) % 256);
            p.push_back(grey ? Rgba{r, r, r, a} : Rgba{r, g, b, a});
        }
    return p;
}

int To5(uchar v)
{
    return (v * 31 + 127) / 255;
}

QByteArray Stored(const Rgba &c, int bits, bool alpha)
{
    QByteArray b;
    if (bits == 15 || bits == 16) {
        // Red goes to bits 10–14, green to 5–9 and blue to 0–4. Bit 15 is set only when opacity is
        // stored and is nonzero, and the value is written low byte first. Other depths store blue,
        // green, red, then opacity at 32 bits.
        const int v = (alpha && c[3] ? 0x8000 : 0) | To5(c[0]) << 10 | To5(c[1]) << 5 | To5(c[2]);
        b.append(char(v & 255)).append(char(v >> 8));
    } else {
        b.append(char(c[2])).append(char(c[1])).append(char(c[0]));
        if (bits == 32)
            b.append(char(c[3]));
    }
    return b;
}

// The brace lists in the data functions fill these fields in order: kind, depth, entryBits,
// mapFirst, alphaBits.
struct Layout
{
    int kind = 2;      // 1 colour-mapped, 2 colour, 3 grey
    int depth = 24;    // bits of a stored pixel
    int entryBits = 0; // of the colour map
    int mapFirst = 0;  // the colour map's first index
    int alphaBits = 0; // as the descriptor gives them
    bool topDown = false;
    bool rightToLeft = false;
    bool encoded = false;
    bool footer = false;
};

// The stored pixels of a picture in layout, in file order.
std::vector<QByteArray> StoredPixels(const Layout &l, const std::vector<Rgba> &pattern, QByteArray &map)
{
    // colours keeps each distinct colour once, in order of first use, and that order becomes the
    // map's entry order. map is appended to, not cleared.
    std::vector<Rgba> colours;
    std::vector<QByteArray> pixels;
    for (int row = 0; row < H; ++row) {
        // Rows go bottom-up unless topDown is set, so with H = 4 the first stored row is pattern
        // row 3.
        const int y = l.topDown ? row : H - 1 - row;
        for (int col = 0; col < W; ++col) {
            const int x = l.rightToLeft ? W - 1 - col : col;
            const Rgba &c = pattern[size_t(y * W + x)];
            QByteArray b;
            // Grey stores the red channel, since the grey pattern has r = g = b. At 16 bits the
            // opacity follows it.
            if (l.kind == 3) {
                b.append(char(c[0]));
                if (l.depth == 16)
                    b.append(char(c[3]));
            } else if (l.kind == 2) {
                b = Stored(c, l.depth, l.alphaBits > 0);
            } else {
                size_t i = 0;
                while (i < colours.size() && colours[i] != c)
                    ++i;
                if (i == colours.size())
                    colours.push_back(c);
                // With 16-bit indexes from 1000, the first colour's index 1000 is written as 0xE8
                // then 0x03.
                const int index = int(i) + l.mapFirst;
                b.append(char(index & 255));
                if (l.depth == 16)
                    b.append(char(index >> 8));
            }
            pixels.push_back(b);
        }
    }
    for (const Rgba &c : colours)
        map += Stored(c, l.entryBits, l.alphaBits > 0);
    return pixels;
}

QByteArray Tga(const Layout &l, const std::vector<Rgba> &pattern)
{
    QByteArray map;
    const std::vector<QByteArray> pixels = StoredPixels(l, pattern, map);
    // Counts entries, rounding the entry size up to whole bytes: 15-bit entries take 2 bytes each.
    const int mapLength = l.kind == 1 ? int(map.size() / ((l.entryBits + 7) / 8)) : 0;
    QByteArray t;
    t.append(char(3)); // an identification field of 3 bytes
    t.append(char(l.kind == 1 ? 1 : 0));
    // Adding 8 to the image type marks run-length encoding.
    t.append(char(l.kind + (l.encoded ? 8 : 0)));
    t.append(char(l.mapFirst & 255)).append(char(l.mapFirst >> 8));
    t.append(char(mapLength & 255)).append(char(mapLength >> 8));
    t.append(char(l.kind == 1 ? l.entryBits : 0));
    t.append(QByteArray(4, '\0')); // origin
    // Width and height are little-endian 16-bit values at bytes 12 and 14, which refused_data
    // overwrites.
    t.append(char(W)).append('\0').append(char(H)).append('\0');
    t.append(char(l.depth));
    // The low four bits give the opacity bits, bit 4 sets right-to-left and bit 5 sets top-down.
    // This is byte 17, which refused_data sets to 0x40.
    t.append(char(l.alphaBits | (l.rightToLeft ? 0x10 : 0) | (l.topDown ? 0x20 : 0)));
    // The 3 bytes named at offset 0; damage_data counts them when it finds the first pixel.
    t.append("id!");
    t.append(map);
    if (!l.encoded) {
        for (const QByteArray &p : pixels)
            t.append(p);
    } else {
        // Runs of equal pixels as run packets, the rest as raw packets; packets run across rows.
        size_t i = 0;
        while (i < pixels.size()) {
            size_t same = 1;
            // A run packet has its high bit set, with the count minus one in the low 7 bits, so it
            // covers at most 128 pixels.
            while (i + same < pixels.size() && pixels[i + same] == pixels[i] && same < 128)
                ++same;
            if (same > 1) {
                t.append(char(0x80 | (same - 1))).append(pixels[i]);
                i += same;
                continue;
            }
            size_t raw = 1;
            // A raw packet grows until the next two pixels are equal, leaving them to start a run
            // packet.
            while (i + raw < pixels.size() && raw < 128 &&
                   !(i + raw + 1 < pixels.size() && pixels[i + raw] == pixels[i + raw + 1]))
                ++raw;
            t.append(char(raw - 1));
            for (size_t k = 0; k < raw; ++k)
                t.append(pixels[i + k]);
            i += raw;
        }
    }
    if (l.footer)
        t.append(QByteArray(8, '\0')).append("TRUEVISION-XFILE.").append('\0');
    return t;
}

// The rows a decoder must give: the colours as stored or, over a background, laid over it where
// the file carries an opacity.
QByteArray Expected(const std::vector<Rgba> &pattern, bool alpha, const BackgroundColour &background = {})
{
    QByteArray rows;
    const int under[3] = {background.red(), background.green(), background.blue()};
    for (const Rgba &c : pattern)
        for (int i = 0; i < 3; ++i)
            rows.append(char(alpha && background.isValid()
                                 ? (c[size_t(i)] * c[3] + under[i] * (255 - c[3]) + 127) / 255
                                 : c[size_t(i)]));
    return rows;
}

// rows holds 3 bytes per pixel for every row read. whole is true only when every row came.
struct Decoded
{
    bool opened = false;
    bool whole = false;
    QSize size;
    QByteArray rows;
    QString error;
    QString warning;
    DecodeFailure failure = DecodeFailure::None;
};

Decoded Decode(const QString &path, const BackgroundColour &background = {}, bool keepDamaged = false,
               uchar fill = 0x55)
{
    PictureSource source;
    DecodeOptions options;
    options.background = background;
    options.keepDamaged = keepDamaged;
    // Decoding the same file with two fills shows whether leftover buffer bytes reach the output.
    options.bufferFill = fill;
    Decoded d;
    // Open reports success as 1.
    d.opened = source.Open(path, options) == 1;
    if (d.opened) {
        d.size = QSize(source.Width(), source.Height());
        int rows = 0;
        // NextRow returns null after the last row or on failure, which ends the loop.
        for (const uchar *row; (row = source.NextRow()); ++rows)
            d.rows.append(reinterpret_cast<const char *>(row), source.Width() * 3);
        d.whole = rows == source.Height();
    }
    d.error = source.ErrorString();
    d.warning = source.Warning();
    d.failure = source.Failure();
    return d;
}

} // namespace

// Lets QTest data columns and QFETCH carry these types.
Q_DECLARE_METATYPE(Layout)
Q_DECLARE_METATYPE(DecodeFailure)

class TestTgaRowDecoder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QtGuiReaders::Register();
        QVERIFY(m_dir.isValid());
    }
    void layouts_data();
    void layouts();
    void damage_data();
    void damage();
    void refused_data();
    void refused();

private:
    QString Write(const QByteArray &bytes)
    {
        // Numbered names give each data row its own file. An empty path means the write failed.
        const QString path = m_dir.filePath(QString::number(m_files++) + QStringLiteral(".tga"));
        return WriteAll(path, bytes) ? path : QString();
    }

    QTemporaryDir m_dir;
    int m_files = 0;
};

void TestTgaRowDecoder::layouts_data()
{
    QTest::addColumn<Layout>("layout");
    struct Named
    {
        const char *name;
        Layout layout;
    };
    // 14 kinds, each uncompressed and encoded, from 4 corners, give 112 rows, plus the footer row.
    const Named kinds[] = {
        {"24-bit", {2, 24}},
        {"32-bit with alpha", {2, 32, 0, 0, 8}},
        {"32-bit, no alpha bits", {2, 32}},
        {"16-bit with its alpha bit", {2, 16, 0, 0, 1}},
        {"15-bit", {2, 15}},
        {"16-bit, no alpha bits", {2, 16}},
        {"grey", {3, 8}},
        {"grey with alpha", {3, 16, 0, 0, 8}},
        {"map of 24-bit entries", {1, 8, 24}},
        {"map of 32-bit entries with alpha", {1, 8, 32, 0, 8}},
        {"map of 15-bit entries", {1, 8, 15}},
        {"map of 16-bit entries with alpha", {1, 8, 16, 0, 1}},
        {"map from index 200", {1, 8, 24, 200}},
        {"map of 16-bit indexes from 1000", {1, 16, 24, 1000}},
    };
    for (const Named &k : kinds) {
        for (const bool encoded : {false, true}) {
            for (int corner = 0; corner < 4; ++corner) {
                Layout l = k.layout;
                l.encoded = encoded;
                // Bit 0 of corner sets top-down and bit 1 sets right-to-left, matching the order
                // of the names below.
                l.topDown = corner & 1;
                l.rightToLeft = corner & 2;
                static const char *const corners[] = {"bottom left", "top left", "bottom right", "top right"};
                QTest::addRow("%s, %s, from the %s", k.name, encoded ? "encoded" : "uncompressed",
                              corners[corner])
                    << l;
            }
        }
    }
    Layout footer{2, 32, 0, 0, 8};
    footer.footer = true;
    QTest::newRow("with the 2.0 footer") << footer;
}

// Each layout gives the pattern's rows; with a background, the opacity lays them over it; the
// buffers' fill never shows.
void TestTgaRowDecoder::layouts()
{
    QFETCH(Layout, layout);
    const bool alpha =
        layout.alphaBits > 0 && (layout.kind == 1 ? layout.entryBits % 16 == 0 : layout.depth % 16 == 0);
    // A one-bit opacity can hold only 0 or 255, so those layouts get the checkerboard.
    const std::vector<Rgba> pattern = Pattern(layout.kind == 3, layout.alphaBits == 1);
    const QString path = Write(Tga(layout, pattern));
    QVERIFY(!path.isEmpty());

    PictureInfo info;
    QCOMPARE(PictureSource::Info(path, info), 1);
    QCOMPARE(QSize(int(info.width), int(info.height)), QSize(W, H));
    QCOMPARE(info.formatText, QStringLiteral("image/x-tga"));

    const Decoded plain = Decode(path);
    QVERIFY2(plain.whole, qPrintable(plain.error));
    QVERIFY2(plain.warning.isEmpty(), qPrintable(plain.warning));
    QCOMPARE(plain.size, QSize(W, H));
    QCOMPARE(plain.rows.toHex(' '), Expected(pattern, alpha).toHex(' '));
    // Rows must match with the other fill.
    QCOMPARE(Decode(path, {}, false, 0xAA).rows, plain.rows);

    const BackgroundColour background(40, 120, 200);
    const Decoded over = Decode(path, background);
    QVERIFY2(over.whole, qPrintable(over.error));
    QCOMPARE(over.rows.toHex(' '), Expected(pattern, alpha, background).toHex(' '));
}

void TestTgaRowDecoder::damage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QByteArray>("kept"); // the rows kept, black where nothing was read

    const std::vector<Rgba> pattern = Pattern(false, false);
    const QByteArray expected = Expected(pattern, false);
    const QByteArray black(W * 3, '\0');
    Layout top{2, 24};
    top.topDown = true;
    const QByteArray whole = Tga(top, pattern);
    // Cut after its first two rows: the last two are black.
    QTest::newRow("uncompressed, cut")
        << whole.left(whole.size() - 2 * W * 3) << QStringLiteral("file ends early")
        << expected.left(2 * W * 3) + black + black;
    Layout bottom{2, 24};
    const QByteArray bottomUp = Tga(bottom, pattern);
    // Stored bottom row first: what is missing is the top rows.
    QTest::newRow("uncompressed from the bottom, cut")
        << bottomUp.left(bottomUp.size() - 3 * W * 3) << QStringLiteral("file ends early")
        << black + black + black + expected.right(W * 3);
    top.encoded = true;
    const QByteArray encoded = Tga(top, pattern);
    // An empty kept value skips the row comparison, because where packets end is not worked out
    // here.
    QTest::newRow("encoded, cut") << encoded.left(encoded.size() - 20) << QStringLiteral("file ends early")
                                  << QByteArray();
    bottom.encoded = true;
    const QByteArray encodedBottomUp = Tga(bottom, pattern);
    QTest::newRow("encoded from the bottom, cut") << encodedBottomUp.left(encodedBottomUp.size() - 20)
                                                  << QStringLiteral("file ends early") << QByteArray();
    Layout mapped{1, 8, 24};
    mapped.topDown = true;
    QByteArray badIndex = Tga(mapped, pattern);
    // The first pixel's index is past the map's entries: black.
    const int firstPixel = 18 + 3 + 3 * int(uchar(badIndex[5]));
    // The pattern has at most 20 distinct colours, so index 250 has no entry.
    badIndex[firstPixel] = char(250);
    QTest::newRow("colour index outside the map")
        << badIndex << QStringLiteral("colour indexes outside the colour map")
        << QByteArray(3, '\0') + expected.mid(3);
}

// Damage fails the decode with the reason; kept, the picture comes out with a warning and the
// same rows whatever the buffers held.
void TestTgaRowDecoder::damage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QFETCH(QByteArray, kept);
    const QString path = Write(bytes);
    const Decoded refused = Decode(path);
    QVERIFY(!refused.whole);
    QCOMPARE(refused.failure, DecodeFailure::Damaged);
    QVERIFY2(refused.error.startsWith(QStringLiteral("damaged picture: ") + reason),
             qPrintable(refused.error));

    // keepDamaged turns the failure into a warning with a whole picture.
    const Decoded keep = Decode(path, {}, true);
    QVERIFY2(keep.whole, qPrintable(keep.error));
    QVERIFY2(keep.warning.startsWith(QStringLiteral("damaged picture: ") + reason), qPrintable(keep.warning));
    if (!kept.isEmpty())
        QCOMPARE(keep.rows.toHex(' '), kept.toHex(' '));
    QCOMPARE(Decode(path, {}, true, 0xAA).rows, keep.rows);
}

void TestTgaRowDecoder::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<DecodeFailure>("failure");
    const QByteArray tga = Tga({2, 24}, Pattern(false, false));
    QByteArray interleaved = tga;
    // Bits 6 and 7 of the descriptor are the TGA interleaving field.
    interleaved[17] = char(0x40);
    QTest::newRow("interleaved") << interleaved << DecodeFailure::Unsupported;
    QByteArray noWidth = tga;
    noWidth[12] = 0;
    QTest::newRow("width 0") << noWidth << DecodeFailure::NotAPicture;
    QByteArray noHeight = tga;
    noHeight[14] = 0;
    QTest::newRow("height 0") << noHeight << DecodeFailure::NotAPicture;
    QByteArray noMap = Tga({1, 8, 24}, Pattern(false, false));
    // The colour map type byte is cleared while the image type still says colour-mapped.
    noMap[1] = 0;
    QTest::newRow("colour-mapped without a map") << noMap << DecodeFailure::NotAPicture;
    QByteArray depth = tga;
    depth[16] = char(20);
    QTest::newRow("20 bits a pixel") << depth << DecodeFailure::NotAPicture;
}

// What is not a TGA of a kind the decoder reads is refused, the size never made up.
void TestTgaRowDecoder::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(DecodeFailure, failure);
    const QString path = Write(bytes);
    PictureInfo info;
    // Info is checked only for files that are not pictures at all.
    if (failure == DecodeFailure::NotAPicture)
        QCOMPARE(PictureSource::Info(path, info), 0);
    const Decoded d = Decode(path);
    QVERIFY(!d.opened);
    QCOMPARE(d.failure, failure);
}

QTEST_GUILESS_MAIN(TestTgaRowDecoder)
#include "tst_TgaRowDecoder.moc"
