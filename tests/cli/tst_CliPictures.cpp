// tavoline-convert with hostile, damaged and unusual pictures: bombs, cut files, limits, orientation,
// transparency.
#include "CliRun.h"

using namespace Qt::StringLiterals;
using namespace CliTesting;
using TestFiles::Entries;

class TestCliPictures : public CliTestBase
{
    Q_OBJECT

private slots:
    void init() { Prepare(); }
    void pictureBombsFailAtOnce_data();
    void pictureBombsFailAtOnce();
    void namesThatAreNotUtf8AreReported();
    void damagedPictures_data();
    void damagedPictures();
    void keptDamageWarnsInEveryMode_data();
    void keptDamageWarnsInEveryMode();
    void oneReasonWhateverTheOutput_data();
    void oneReasonWhateverTheOutput();
    void unwrittenRowsNeverLeak();
    void pixelLimit_data();
    void pixelLimit();
    void compressedTextChunksAreSkipped();
    void hugeChunksAreSkipped_data();
    void hugeChunksAreSkipped();
    void loadsOnlyWhatThePictureNeeds_data();
    void loadsOnlyWhatThePictureNeeds();
    void withoutTheReadersModule();
    void orientation();
    void transparency_data();
    void transparency();
};

void TestCliPictures::pictureBombsFailAtOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("jpeg") << u"claims-65500.jpg"_s;
    QTest::newRow("png") << u"claims-65500.png"_s;
}

// A few hundred bytes that declare 65500 x 65500 pixels, with the pixel limit lifted: refused
// before any decoding, because the output could never fit (and a whole-picture decode would not
// fit in memory), not after minutes.
void TestCliPictures::pictureBombsFailAtOnce()
{
    QFETCH(QString, name);
    QVERIFY(QFile::copy(QStringLiteral(TAVOLINE_TEST_DATA "/") + name, Path(name)));
    const QStringList before = Entries(m_dir->path());
    const Run run = Start({u"--max-pixels"_s, u"none"_s, name});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(name.toUtf8() + ": cannot write " + name.toUtf8() + ".html: needs "),
             run.err.constData());
    QCOMPARE(Entries(m_dir->path()), before);
}

// File names are bytes: a name that is not valid UTF-8 converts, its output named with the same
// bytes and the extension, and messages show the bytes that are not UTF-8 as U+FFFD.
void TestCliPictures::namesThatAreNotUtf8AreReported()
{
    const QString folder = Path(u"names"_s);
    QVERIFY(QDir().mkpath(folder));
    SavePicture(folder + u"/a.png"_s);
    const QByteArray base = QFile::encodeName(folder);
    const QByteArray bad = base + "/bad\xff.png";
    QVERIFY(QFile::copy(folder + u"/a.png"_s, folder + u"/b.png"_s));
    if (::rename(QFile::encodeName(folder + u"/b.png"_s).constData(), bad.constData()) != 0)
        QSKIP("the file system refuses names that are not UTF-8");
    // A picture cut short, to see its name in a message.
    SavePicture(folder + u"/c.png"_s, nullptr, 60, 40);
    QByteArray cut = ReadAll(folder + u"/c.png"_s);
    cut.truncate(cut.size() / 2);
    SaveText(folder + u"/c.png"_s, cut);
    QVERIFY(::rename(QFile::encodeName(folder + u"/c.png"_s).constData(),
                     (base + "/cut\xfe.png").constData()) == 0);

    const Run run = Start({u"-m"_s, u"txt"_s, u"names"_s});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains("names/cut\xEF\xBF\xBD.png: damaged picture: file ends early"),
             run.err.constData());
    QVERIFY2(!run.err.contains("bad"), run.err.constData());
    QVERIFY(QFileInfo::exists(folder + u"/a.png.txt"_s));
    QFile output(QFile::decodeName(bad + ".txt"));
    const int fd = ::open((bad + ".txt").constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    QVERIFY(output.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    QCOMPARE(output.readAll(), ReadAll(folder + u"/a.png.txt"_s));
}

namespace {

// A run-length encoded 8-bit bitmap of width x height: every row one run of its own colour, then
// an end of line; the end of the picture after the last row.
QByteArray Rle8Bitmap(int width, int height)
{
    QByteArray data;
    for (int y = 0; y < height; ++y)
        data += QByteArray(1, char(width)) + char(y % 4) + QByteArray(2, '\0');
    data += QByteArray("\0\1", 2);
    const int header = 14 + 40 + 4 * 4;
    QByteArray bmp(header, '\0');
    auto put32 = [&bmp](int at, quint32 v) { qToLittleEndian(v, bmp.data() + at); };
    TestFiles::PutBmpHeader(bmp, 40, quint32(width), quint32(height), 8, header,
                            quint32(header + data.size()));
    put32(30, 1); // RLE8
    put32(46, 4);
    for (int i = 0; i < 4; ++i)
        put32(54 + 4 * i, quint32(0x405060 * (i + 1)));
    return bmp + data;
}

QImage Gradient(int width, int height, int shift)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x + shift) & 255, (y * 3 + shift) & 255, (x * y + shift) & 255));
    return image;
}

} // namespace

void TestCliPictures::damagedPictures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("percent"); // of the file kept
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<bool>("keeps"); // --keep-damaged converts what can be read

    const QByteArray cut = "damaged picture: file ends early";
    for (int percent : {50, 90}) {
        for (const char *name : {"baseline.jpg", "progressive.jpg", "p.png", "b.bmp", "rle.bmp", "g.gif"})
            QTest::addRow("%s cut at %d %%", name, percent)
                << QString::fromLatin1(name) << percent << cut << true;
        // Qt's readers fail these themselves; nothing is left to keep.
        QTest::addRow("webp cut at %d %%", percent)
            << u"w.webp"_s << percent << QByteArray("cannot decode the picture") << false;
        QTest::addRow("ppm cut at %d %%", percent)
            << u"p.ppm"_s << percent << QByteArray("cannot decode the picture") << false;
    }
    // Bytes after the end of the picture lose nothing: not damage.
    QTest::addRow("jpeg with bytes after its end") << u"baseline.jpg"_s << 110 << QByteArray() << true;
    QTest::addRow("png with bytes after its end") << u"p.png"_s << 110 << QByteArray() << true;
}

// A picture cut short is a failed conversion that writes nothing and keeps an earlier output;
// --keep-damaged converts what can be read and warns.
void TestCliPictures::damagedPictures()
{
    QFETCH(QString, name);
    QFETCH(int, percent);
    QFETCH(QByteArray, reason);
    QFETCH(bool, keeps);

    const QString path = Path(name);
    const QImage picture = Gradient(120, 90, 7);
    if (name == u"progressive.jpg") {
        QImageWriter writer(path, "jpeg");
        writer.setProgressiveScanWrite(true);
        QVERIFY(writer.write(picture));
    } else if (name == u"rle.bmp") {
        SaveText(path, Rle8Bitmap(120, 90));
    } else if (name == u"g.gif") {
        QVERIFY(QFile::copy(QStringLiteral(TAVOLINE_TEST_DATA "/pattern.gif"), path));
    } else {
        QVERIFY(picture.save(path));
    }
    const QSize size = QImageReader(path).size();
    QByteArray bytes = ReadAll(path);
    if (percent > 100)
        bytes += QByteArray(bytes.size() * (percent - 100) / 100, '\x5a');
    else
        bytes.truncate(bytes.size() * percent / 100);
    SaveText(path, bytes);

    SaveText(path + u".txt"_s, "earlier");
    const Run run = Start({u"-m"_s, u"txt"_s, name});
    if (reason.isEmpty()) {
        QCOMPARE(run.code, 0);
        QCOMPARE(run.err, QByteArray());
        return;
    }
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(name.toUtf8() + ": " + reason), run.err.constData());
    QCOMPARE(ReadAll(path + u".txt"_s), QByteArray("earlier"));
    QCOMPARE(Entries(m_dir->path()).size(), 3); // a.png, the picture and the earlier output

    const Run kept = Start({u"-m"_s, u"txt"_s, u"--keep-damaged"_s, name});
    if (!keeps) {
        QCOMPARE(kept.code, 1);
        QCOMPARE(ReadAll(path + u".txt"_s), QByteArray("earlier"));
        return;
    }
    QCOMPARE(kept.code, 0);
    QVERIFY2(kept.err.contains(name.toUtf8() + ": warning: " + reason), kept.err.constData());
    const QByteArray text = ReadAll(path + u".txt"_s);
    QCOMPARE(text.count('\n'), qsizetype(size.height()));
    QCOMPARE(text.size(), qsizetype(size.width() + 2) * size.height());
}

void TestCliPictures::keptDamageWarnsInEveryMode_data()
{
    QTest::addColumn<QStringList>("mode");
    QTest::newRow("html") << QStringList{u"-m"_s, u"html"_s};
    QTest::newRow("table") << QStringList{u"-m"_s, u"table"_s};
    QTest::newRow("txt") << QStringList{u"-m"_s, u"txt"_s};
    QTest::newRow("ansi") << QStringList{u"-m"_s, u"ansi"_s, u"--colors=16"_s, u"--no-fit"_s};
}

// A damaged picture kept with --keep-damaged warns of its damage, whatever the output's format.
void TestCliPictures::keptDamageWarnsInEveryMode()
{
    QFETCH(QStringList, mode);
    QVERIFY(Gradient(120, 90, 3).save(Path(u"cut.jpg"_s)));
    QByteArray bytes = ReadAll(Path(u"cut.jpg"_s));
    bytes.truncate(bytes.size() / 2);
    SaveText(Path(u"cut.jpg"_s), bytes);

    const Run run = Start(mode + QStringList{u"--keep-damaged"_s, u"-o"_s, u"-"_s, u"cut.jpg"_s});
    QCOMPARE(run.code, 0);
    QVERIFY(!run.out.isEmpty());
    QCOMPARE(run.err, QByteArray("tavoline-convert: cut.jpg: warning: damaged picture: file ends early\n"));
}

void TestCliPictures::oneReasonWhateverTheOutput_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QStringList>("output");
    QTest::addColumn<QByteArray>("reason");

    const QList<std::pair<const char *, QStringList>> outputs{
        {"-o -", {u"-o"_s, u"-"_s}}, {"-o FILE", {u"-o"_s, u"out.html"_s}}, {"--info", {u"--info"_s}}};
    const QList<std::pair<QString, QByteArray>> pictures{
        {u"deep.jpg"_s, "cannot decode the picture: Unsupported JPEG data precision 12"},
        {u"cut.jpg"_s, "damaged picture: file ends early"},
        {u"note.txt"_s, "not a picture"}};
    for (const auto &[picture, reason] : pictures) {
        for (const auto &[name, output] : outputs)
            QTest::addRow("%s, %s", qPrintable(picture), name) << picture << output << reason;
    }
}

// Why a picture cannot be converted is told in the same words whether it was to be written to
// standard output, to a file or only described: the reason the decoder found.
void TestCliPictures::oneReasonWhateverTheOutput()
{
    QFETCH(QString, picture);
    QFETCH(QStringList, output);
    QFETCH(QByteArray, reason);

    QVERIFY(Gradient(120, 90, 3).save(Path(u"full.jpg"_s)));
    const QByteArray jpeg = ReadAll(Path(u"full.jpg"_s));
    // The same picture claiming 12 bits a sample, which the decoder does not take.
    QByteArray deep = jpeg;
    const qsizetype frame = deep.indexOf("\xFF\xC0");
    QVERIFY(frame > 0);
    deep[frame + 4] = 12;
    SaveText(Path(u"deep.jpg"_s), deep);
    // Cut short before its pixels: even its header is incomplete.
    SaveText(Path(u"cut.jpg"_s), jpeg.left(frame + 6));
    SaveText(Path(u"note.txt"_s), "not a picture\n");

    const Run run = Start(output + QStringList{picture});
    QCOMPARE(run.code, 1);
    QCOMPARE(run.err, "tavoline-convert: " + picture.toUtf8() + ": " + reason + '\n');
    QVERIFY(!QFileInfo::exists(Path(u"out.html"_s)));
}

// Rows a decoder leaves unwritten must never show whatever memory held before: a folder of
// gradients and a bitmap cut short converts to the same bytes whatever the allocator's fill.
void TestCliPictures::unwrittenRowsNeverLeak()
{
    const QString folder = Path(u"in"_s);
    QVERIFY(QDir().mkpath(folder));
    for (int i = 0; i < 3; ++i)
        QVERIFY(Gradient(200, 150, 40 * i).save(folder + u"/g%1.bmp"_s.arg(i)));
    QImage flat(200, 150, QImage::Format_RGB32);
    flat.fill(qRgb(0x12, 0x34, 0x56));
    QVERIFY(flat.save(folder + u"/z-cut.bmp"_s));
    QByteArray cut = ReadAll(folder + u"/z-cut.bmp"_s);
    cut.truncate(cut.size() / 2);
    SaveText(folder + u"/z-cut.bmp"_s, cut);

    QByteArray outputs[2];
    const char *fills[2] = {"glibc.malloc.perturb=85", "glibc.malloc.perturb=170"};
    for (int i = 0; i < 2; ++i) {
        const QString out = Path(u"out%1"_s.arg(i));
        QVERIFY(QDir().mkpath(out));
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"GLIBC_TUNABLES"_s, QString::fromLatin1(fills[i]));
        process.setProcessEnvironment(environment);
        const Run run = Start(
            {u"-m"_s, u"table"_s, u"--keep-damaged"_s, u"-j"_s, u"1"_s, u"-d"_s, out, u"in"_s}, &process);
        QCOMPARE(run.code, 0);
        QVERIFY2(run.err.contains("z-cut.bmp: warning: damaged picture: file ends early"),
                 run.err.constData());
        for (const QString &name : Entries(out))
            outputs[i] += name.toUtf8() + '\n' + ReadAll(out + u'/' + name);
        // Only the cut picture's own colour, and the black of its missing rows.
        const QByteArray table = ReadAll(out + u"/z-cut.bmp.html"_s);
        QCOMPARE(table.count("#123456") + table.count("#000000"), qsizetype(200 * 150));
    }
    QCOMPARE(outputs[0].size(), outputs[1].size());
    QVERIFY(outputs[0] == outputs[1]);

    // Without --keep-damaged the cut picture fails; the others convert.
    const Run run = Start({u"-m"_s, u"table"_s, u"-d"_s, Path(u"out0"_s), u"in"_s});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains("3 converted, 1 failed"), run.err.constData());
}

void TestCliPictures::pixelLimit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("refusal");

    // A GIF's screen and image of 20000 x 20000 in 30 bytes.
    QByteArray gif("GIF89a", 6);
    gif += QByteArray::fromHex("204e204e000000");       // screen, no colour table
    gif += QByteArray::fromHex("2c00000000204e204e00"); // image descriptor
    gif += QByteArray::fromHex("0802040100003b");       // a few bytes of data, the end
    QByteArray bmp(54, '\0');
    TestFiles::PutBmpHeader(bmp, 40, 200000, 200000, 24, 54, 0);
    const QByteArray jpeg = ReadAll(QStringLiteral(TAVOLINE_TEST_DATA "/claims-65500.jpg"));
    const QByteArray png = ReadAll(QStringLiteral(TAVOLINE_TEST_DATA "/claims-65500.png"));
    const QByteArray small = ReadAll(Path(u"a.png"_s));
    const QString limit = u"too many pixels: %1 x %2 (limit %3); --max-pixels raises it"_s;

    QTest::newRow("gif bomb") << u"bomb.gif"_s << gif << QStringList()
                              << limit.arg(20000).arg(20000).arg(268435456).toUtf8();
    QTest::newRow("bmp bomb") << u"bomb.bmp"_s << bmp << QStringList()
                              << limit.arg(200000).arg(200000).arg(268435456).toUtf8();
    QTest::newRow("jpeg bomb") << u"bomb.jpg"_s << jpeg << QStringList()
                               << limit.arg(65500).arg(65500).arg(268435456).toUtf8();
    QTest::newRow("png bomb") << u"bomb.png"_s << png << QStringList()
                              << limit.arg(65500).arg(65500).arg(268435456).toUtf8();
    QTest::newRow("jpeg bomb, scaled") << u"bomb.jpg"_s << jpeg << QStringList{u"-W"_s, u"80"_s}
                                       << limit.arg(65500).arg(65500).arg(268435456).toUtf8();
    QTest::newRow("lower limit") << u"small.png"_s << small << QStringList{u"--max-pixels"_s, u"1"_s}
                                 << limit.arg(2).arg(1).arg(1).toUtf8();
    QTest::newRow("at the limit") << u"small.png"_s << small << QStringList{u"--max-pixels"_s, u"2"_s}
                                  << QByteArray();
}

// Pictures over the pixel limit are refused before decoding, at once, with the way to raise it.
void TestCliPictures::pixelLimit()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, refusal);
    QVERIFY(!bytes.isEmpty());
    SaveText(Path(name), bytes);
    const Run run = Start(options + QStringList{name});
    if (refusal.isEmpty()) {
        QCOMPARE(run.code, 0);
        return;
    }
    QCOMPARE(run.code, 1);
    QCOMPARE(run.err, "tavoline-convert: " + name.toUtf8() + ": " + refusal + '\n');
    QVERIFY(!QFileInfo::exists(Path(name + u".html"_s)));
}

// 256 MiB of data in all: the program's own needs, far from what a bomb would take. Not under
// AddressSanitizer (scripts/ci-hardening), whose shadow memory counts as data.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVOLINE_ADDRESS_SANITIZER
#endif
#endif
static void LimitData(QProcess &process)
{
#if !defined(__SANITIZE_ADDRESS__) && !defined(TAVOLINE_ADDRESS_SANITIZER)
    process.setChildProcessModifier([] {
        const rlimit limit{rlim_t(256) << 20, rlim_t(256) << 20};
        ::setrlimit(RLIMIT_DATA, &limit);
    });
#else
    Q_UNUSED(process);
#endif
}

// A small PNG whose compressed text chunks would inflate to 1.4 GB: information and conversion
// skip them unread, so they finish within a data limit far below that.
void TestCliPictures::compressedTextChunksAreSkipped()
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    QVERIFY(image.save(Path(u"t.png"_s)));
    QByteArray png = ReadAll(Path(u"t.png"_s));
    // zlib data of 7 MB of one letter, behind a keyword and the compression method.
    const QByteArray text = QByteArray("Comment\0\0", 9) + qCompress(QByteArray(7 << 20, 'a'), 9).mid(4);
    const QByteArray chunk = OrientedPictures::PngChunk("zTXt", text);
    QByteArray chunks;
    for (int i = 0; i < 200; ++i)
        chunks += chunk;
    png.insert(8 + 25, chunks); // after the signature and the header chunk
    SaveText(Path(u"t.png"_s), png);

    QProcess process;
    LimitData(process);
    const Run info = Start({u"--info"_s, u"t.png"_s}, &process);
    QCOMPARE(info.code, 0);
    QVERIFY2(info.out.startsWith("16 x 16, image/png"), info.out.constData());
    const Run run = Start({u"-W"_s, u"8"_s, u"-H"_s, u"8"_s, u"-m"_s, u"txt"_s, u"t.png"_s}, &process);
    QCOMPARE(run.code, 0);
    QCOMPARE(ReadAll(Path(u"t.png.txt"_s)).count('\n'), qsizetype(8));
}

// Chunks that declare a gigabyte in a file of a few bytes: libpng would allocate the declared
// length before reading it, so they are skipped unread and the file fails as cut short would.
void TestCliPictures::hugeChunksAreSkipped_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::newRow("pCAL") << QByteArray("pCAL");
    QTest::newRow("sCAL") << QByteArray("sCAL");
}

void TestCliPictures::hugeChunksAreSkipped()
{
    QFETCH(QByteArray, type);
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    QVERIFY(image.save(Path(u"h.png"_s)));
    QByteArray png = ReadAll(Path(u"h.png"_s)).left(8 + 25); // the signature and the header chunk
    png += QByteArray::fromHex("3fffffff") + type + QByteArray(8, '\0');
    SaveText(Path(u"h.png"_s), png);

    QProcess process;
    LimitData(process);
    const Run info = Start({u"--info"_s, u"h.png"_s}, &process);
    QCOMPARE(info.code, 1);
    QCOMPARE(info.err, QByteArray("tavoline-convert: h.png: cannot decode the picture: Read Error\n"));
}

void TestCliPictures::loadsOnlyWhatThePictureNeeds_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("plugins");
    QTest::addColumn<bool>("qtGui");

    const QString txt = u"-mtxt"_s;
    QTest::newRow("version") << QStringList{u"--version"_s} << false << false;
    QTest::newRow("jpeg, info") << QStringList{u"--info"_s, u"a.jpg"_s} << false << false;
    QTest::newRow("jpeg, ansi, width") << QStringList{u"-mansi"_s, u"-W1"_s, u"a.jpg"_s} << false << false;
    QTest::newRow("jpeg, #rgb background")
        << QStringList{u"--background=#369"_s, u"-o-"_s, u"a.jpg"_s} << false << false;
    QTest::newRow("bmp, info") << QStringList{u"--info"_s, u"b.bmp"_s} << false << false;
    QTest::newRow("bmp, txt") << QStringList{txt, u"-o-"_s, u"b.bmp"_s} << false << false;
    QTest::newRow("png, info") << QStringList{u"--info"_s, u"a.png"_s} << false << false;
    QTest::newRow("png, txt, fit") << QStringList{txt, u"--fit=1x1"_s, u"-o-"_s, u"a.png"_s} << false
                                   << false;
    QTest::newRow("png with alpha, #rgb background")
        << QStringList{u"--background=#369"_s, u"-o-"_s, u"d.png"_s} << false << false;
    QTest::newRow("webp, info") << QStringList{u"--info"_s, u"e.webp"_s} << true << true;
    QTest::newRow("jpeg, named background")
        << QStringList{u"--background=teal"_s, u"-o-"_s, u"a.jpg"_s} << false << true;
    QTest::newRow("gif, info") << QStringList{u"--info"_s, u"c.gif"_s} << false << false;
    QTest::newRow("gif, txt") << QStringList{txt, u"-o-"_s, u"c.gif"_s} << false << false;
}

// What a run loads is what its picture needs. Qt's image plugins are all loaded and asked about a
// file the first time a reader is made: JPEG, PNG, BMP and GIF need none of them. QtGui and the libraries
// it brings come (with the readers' module) only for Qt's readers and colour names. Qt names
// the plugins it loads, and the dynamic loader every library.
void TestCliPictures::loadsOnlyWhatThePictureNeeds()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, plugins);
    QFETCH(bool, qtGui);
    SavePicture(Path(u"a.jpg"_s), "JPEG");
    SavePicture(Path(u"b.bmp"_s));
    QVERIFY(QFile::copy(QStringLiteral(TAVOLINE_TEST_DATA "/pattern.gif"), Path(u"c.gif"_s)));
    QVERIFY(QFile::copy(QStringLiteral(TAVOLINE_TEST_DATA "/decoders/rgba16.png"), Path(u"d.png"_s)));
    SavePicture(Path(u"e.webp"_s), "WEBP");

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_DEBUG_PLUGINS"_s, u"1"_s);
    environment.insert(u"LD_DEBUG"_s, u"files"_s);
    process.setProcessEnvironment(environment);
    const Run run = Start(arguments, &process);
    QCOMPARE(run.code, 0);
    QVERIFY(!run.out.isEmpty());
    QVERIFY2(run.err.contains("file=libQt6Core.so"), "the loader's trace is missing");
    QCOMPARE(run.err.contains("imageformats"), plugins);
    QCOMPARE(run.err.contains("file=libQt6Gui.so"), qtGui);
    QCOMPARE(run.err.contains("tavoline-qtreaders.so"), qtGui);
}

// A program copied away from the readers' module still converts JPEG and PNG; a WebP fails, and the
// program says why.
void TestCliPictures::withoutTheReadersModule()
{
    const QString program = Path(u"tavoline-convert"_s);
    QVERIFY(QFile::copy(QStringLiteral(TAVOLINE_CONVERT_PATH), program));
    SavePicture(Path(u"a.jpg"_s), "JPEG");

    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    process.start(program, {u"-m"_s, u"txt"_s, u"-o"_s, u"-"_s, u"a.jpg"_s});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput(), QByteArray("# \n")); // black, then white
    process.start(program, {u"-m"_s, u"txt"_s, u"-o"_s, u"-"_s, u"a.png"_s});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput(), QByteArray("# \n"));

    SavePicture(Path(u"a.webp"_s), "WEBP");
    process.start(program, {u"-m"_s, u"txt"_s, u"-o"_s, u"-"_s, u"a.webp"_s});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 1);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.startsWith("tavoline-convert: formats beyond JPEG, PNG, BMP, TIFF and GIF, and colour "
                            "names, need the image readers, which cannot be loaded: "),
             err.constData());
    QVERIFY2(err.contains("tavoline-convert: a.webp: not a picture\n"), err.constData());
}

// A phone's portrait photo: stored on its side with orientation 6, shown and converted upright
// unless --no-orientation.
void TestCliPictures::orientation()
{
    // Stored 3 x 2, black in the stored top-left corner only: upright 2 x 3, black top right.
    QImage stored(3, 2, QImage::Format_RGB32);
    stored.fill(qRgb(255, 255, 255));
    stored.setPixel(0, 0, qRgb(0, 0, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(stored.save(&buffer, "png"));
    SaveText(Path(u"phone.png"_s), OrientedPictures::Tag(png, 6));

    Run run = Start({u"--info"_s, u"phone.png"_s});
    QCOMPARE(run.code, 0);
    QVERIFY2(run.out.startsWith("2 x 3, image/png, output 2 x 3, "), run.out.constData());
    run = Start({u"--info"_s, u"--no-orientation"_s, u"phone.png"_s});
    QVERIFY2(run.out.startsWith("3 x 2, image/png, output 3 x 2, "), run.out.constData());

    run = Start({u"-m"_s, u"txt"_s, u"-o"_s, u"-"_s, u"phone.png"_s});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, " #\n  \n  \n");
    run = Start({u"-m"_s, u"txt"_s, u"--no-orientation"_s, u"phone.png"_s});
    QCOMPARE(run.code, 0);
    QCOMPARE(ReadAll(Path(u"phone.png.txt"_s)), "#  \r\n   \r\n");
    // A size asked for follows the upright picture's aspect.
    run = Start(
        {u"-m"_s, u"txt"_s, u"-W"_s, u"1"_s, u"--cell-aspect"_s, u"1"_s, u"-o"_s, u"-"_s, u"phone.png"_s});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out.count('\n'), 2);
    // Asked larger than the upright picture: said so, with its upright size.
    run = Start({u"-m"_s, u"txt"_s, u"-W"_s, u"9"_s, u"-o"_s, u"-"_s, u"phone.png"_s});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.err, "tavoline-convert: phone.png: kept at the picture's 2 x 3; --upscale enlarges\n");
}

void TestCliPictures::transparency_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("expected"); // the two cells' colours
    // A transparent black pixel, then a half-transparent (128) blue one, each format through its
    // row decoder: PNG, TIFF (unassociated alpha) and a version 5 bitmap with an alpha mask.
    for (const char *format : {"png", "tiff", "bmp"}) {
        QTest::addRow("%s: as stored", format)
            << QByteArray(format) << QStringList{u"-m"_s, u"table"_s} << QByteArray("#000000 #0000FF");
        QTest::addRow("%s: page: on white", format)
            << QByteArray(format) << QStringList{u"-m"_s, u"table"_s, u"--page"_s}
            << QByteArray("#FFFFFF #7F7FFF");
        QTest::addRow("%s: page on a colour", format)
            << QByteArray(format)
            << QStringList{u"-m"_s, u"table"_s, u"--page"_s, u"--background"_s, u"#f00"_s}
            << QByteArray("#FF0000 #7F0080");
        QTest::addRow("%s: background alone", format)
            << QByteArray(format) << QStringList{u"-m"_s, u"table"_s, u"--background"_s, u"lime"_s}
            << QByteArray("#00FF00 #007F80");
    }
}

// A logo with transparent pixels: laid over the page's background, or the one asked for.
void TestCliPictures::transparency()
{
    QFETCH(QByteArray, format);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, expected);
    QImage logo(2, 1, QImage::Format_ARGB32);
    logo.setPixel(0, 0, qRgba(0, 0, 0, 0));
    logo.setPixel(1, 0, qRgba(0, 0, 255, 128));
    const QString name = u"logo."_s + QString::fromLatin1(format);
    if (format == "bmp") {
        // Bottom-up, 32-bit bit fields, the alpha mask in the version 5 header.
        QByteArray bmp(14 + 124, '\0');
        auto put32 = [&bmp](int at, quint32 v) { qToLittleEndian(v, bmp.data() + at); };
        TestFiles::PutBmpHeader(bmp, 124, 2, 1, 32, quint32(bmp.size()), quint32(bmp.size() + 8));
        put32(30, 3); // bit fields
        put32(54, 0x00ff0000);
        put32(58, 0x0000ff00);
        put32(62, 0x000000ff);
        put32(66, 0xff000000);
        for (int x = 0; x < 2; ++x) {
            const QRgb pixel = logo.pixel(x, 0);
            QByteArray bytes(4, '\0');
            qToLittleEndian(quint32(pixel), bytes.data());
            bmp += bytes;
        }
        SaveText(Path(name), bmp);
    } else {
        QVERIFY(logo.save(Path(name), format.constData()));
    }
    const Run run = Start(options + QStringList{u"-o"_s, u"-"_s, name});
    QCOMPARE(run.code, 0);
    static const QRegularExpression cell(u"bgcolor=\"(#[0-9A-F]{6})\""_s);
    QStringList colours;
    for (const QRegularExpressionMatch &m : cell.globalMatch(QString::fromUtf8(run.out)))
        colours += m.captured(1);
    QCOMPARE(colours.join(u' ').toUtf8(), expected);
}

QTEST_GUILESS_MAIN(TestCliPictures)
#include "tst_CliPictures.moc"
