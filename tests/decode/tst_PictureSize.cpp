#include "CPictureConverter.h"
#include "PictureSource.h"
#include "QtGuiReaders.h"
#include "TestFiles.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

// A picture's size is the one its file holds, for the information line and the conversion alike:
// a size a reader makes up (an icon directory's, a side of 0) is no size, and the file is then no
// picture.

using TestFiles::WriteAll;

namespace {

QByteArray Le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray Le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray Png(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(qRgba(10, 200, 30, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A 32-bit icon bitmap of w x h: its header counts the mask's rows too.
QByteArray IconBitmap(int w, int h)
{
    QByteArray dib = Le32(40) + Le32(quint32(w)) + Le32(quint32(2 * h)) + Le16(1) + Le16(32) + Le32(0) +
                     Le32(0) + Le32(0) + Le32(0) + Le32(0) + Le32(0);
    for (int i = 0; i < w * h; ++i)
        dib += QByteArray("\x40\x80\xC0\xFF", 4);
    dib += QByteArray(((w + 31) / 32 * 4) * h, '\0'); // the mask: every pixel shown
    return dib;
}

// An icon file of one picture, the directory giving its sides as single bytes (0 for 256).
QByteArray Icon(quint8 directoryWidth, quint8 directoryHeight, const QByteArray &picture)
{
    return Le16(0) + Le16(1) + Le16(1) + QByteArray(1, char(directoryWidth)) +
           QByteArray(1, char(directoryHeight)) + QByteArray(2, '\0') + Le16(1) + Le16(32) +
           Le32(quint32(picture.size())) + Le32(22) + picture;
}

// A GIF of a screen and one image of the given sides, 2 colours, its pixels all colour 1.
QByteArray Gif(quint16 screenW, quint16 screenH, quint16 imageW, quint16 imageH)
{
    QByteArray gif = QByteArray("GIF89a") + Le16(screenW) + Le16(screenH) + QByteArray("\x80\x00\x00", 3) +
                     QByteArray("\x00\x00\x00\xFF\xFF\xFF", 6);
    gif += QByteArray(1, '\x2C') + Le16(0) + Le16(0) + Le16(imageW) + Le16(imageH) + QByteArray(1, '\0');
    // LZW, minimum code size 2: clear (4), then index 1 and the end code (5), as 3-bit codes.
    gif += QByteArray("\x02\x02\x4C\x01\x00", 5);
    return gif + ';';
}

} // namespace

class TestPictureSize : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QtGuiReaders::Register();
        QVERIFY(m_dir.isValid());
    }
    void sizeFromTheFile_data();
    void sizeFromTheFile();

private:
    QTemporaryDir m_dir;
};

void TestPictureSize::sizeFromTheFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QSize>("size"); // invalid: not a picture

    QTest::newRow("icon of a PNG, directory 256 x 256") << Icon(0, 0, Png(16, 12)) << "ico" << QSize(16, 12);
    QTest::newRow("icon of a PNG, directory 1 x 1") << Icon(1, 1, Png(16, 12)) << "ico" << QSize(16, 12);
    QTest::newRow("icon of a PNG, as the directory says")
        << Icon(16, 12, Png(16, 12)) << "ico" << QSize(16, 12);
    QTest::newRow("icon of a PNG cut before its header")
        << Icon(0, 0, Png(16, 12).left(20)) << "ico" << QSize();
    QTest::newRow("icon of a bitmap") << Icon(8, 8, IconBitmap(8, 8)) << "ico" << QSize(8, 8);
    QTest::newRow("icon of a bitmap, directory 256 x 256")
        << Icon(0, 0, IconBitmap(8, 8)) << "ico" << QSize(8, 8);
    QTest::newRow("icon whose picture is past its end") << Icon(0, 0, QByteArray()) << "ico" << QSize();
    QTest::newRow("GIF of one pixel") << Gif(1, 1, 1, 1) << "gif" << QSize(1, 1);
    QTest::newRow("GIF screen 3 x 0") << Gif(3, 0, 3, 0) << "gif" << QSize();
    QTest::newRow("GIF screen 0 x 3") << Gif(0, 3, 0, 3) << "gif" << QSize();
    QTest::newRow("GIF screen 3 x 0, image 1 x 1") << Gif(3, 0, 1, 1) << "gif" << QSize();
}

void TestPictureSize::sizeFromTheFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, suffix);
    QFETCH(QSize, size);
    const QString path =
        m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-') + u'.' + suffix);
    QVERIFY(WriteAll(path, bytes));

    // The information line (the window's and --info) and the conversion agree.
    PictureInfo info;
    const int known = PictureSource::Info(path, info);
    QCOMPARE(PictureSource::TestLoad(path), known);
    PictureSource source;
    const int opened = source.Open(path);
    CPictureConverter converter(path);
    converter.SetMode(Txt);
    QByteArray text;
    const int converted = converter.ConvertToString(text);
    if (!size.isValid()) {
        QCOMPARE(known, 0);
        QCOMPARE(opened, 0);
        QCOMPARE(converted, 0);
        return;
    }
    QCOMPARE(known, 1);
    QCOMPARE(QSize(int(info.width), int(info.height)), size);
    QVERIFY2(opened, qPrintable(source.ErrorString()));
    QCOMPARE(QSize(source.Width(), source.Height()), size);
    int rows = 0;
    while (source.NextRow())
        ++rows;
    QCOMPARE(rows, size.height());
    QVERIFY2(converted, qPrintable(converter.ErrorString()));
    QCOMPARE(text.count('\n'), size.height());
    QCOMPARE(text.indexOf('\n'), size.width());
}

QTEST_GUILESS_MAIN(TestPictureSize)
#include "tst_PictureSize.moc"
