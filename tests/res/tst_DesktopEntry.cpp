// The desktop integration files against the program: the picture types the desktop entry offers
// Tavoline for are the ones Qt reads here, and the window icon carries every installed size.
#include "TavolineResources.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
// The same id names the desktop entry file, the metainfo file and the icon.
const QString AppId = u"io.github.tavoline.Tavoline"_s;

// The value of key in the desktop entry's main group, as written (no locale variants).
QString EntryValue(const QString &key)
{
    // A file that cannot be opened gives an empty value.
    QFile file(QStringLiteral(TAVOLINE_RES_DIR "/") + AppId + u".desktop"_s);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    // The = in the prefix keeps Name from matching Name[zh_CN]=, and passing key[zh_CN] selects
    // the Chinese line.
    const QString prefix = key + u'=';
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // The first matching line anywhere in the file wins, and a missing key gives an empty
        // string.
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size());
        }
    }
    return {};
}
} // namespace

class TestDesktopEntry : public QObject
{
    Q_OBJECT

private slots:
    void mimeTypesAreThePicturesQtReads()
    {
        QStringList listed = EntryValue(u"MimeType"_s).split(u';', Qt::SkipEmptyParts);
        QStringList readable;
        for (const QByteArray &type : QImageReader::supportedMimeTypes()) {
            // Only image/ types are kept from what the installed readers report.
            if (type.startsWith("image/")) {
                readable << QString::fromLatin1(type);
            }
        }
        listed.sort();
        readable.sort();
        // Guards against both lists being empty and comparing equal.
        QVERIFY(!readable.isEmpty());
        // Both lists are sorted, so order in the file does not matter, but any extra, missing or
        // repeated type fails.
        QCOMPARE(listed, readable);
    }

    void entryStartsTavolineWithTheChosenFiles()
    {
        // %F asks the desktop to pass the chosen files as separate arguments.
        QCOMPARE(EntryValue(u"Exec"_s), u"tavoline %F"_s);
        QCOMPARE(EntryValue(u"Icon"_s), AppId);
    }

    // The desktop shows the program in English and, on a Chinese desktop, in Chinese.
    void namedInEnglishAndChinese_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("generic name") << u"GenericName"_s;
        QTest::newRow("comment") << u"Comment"_s;
        QTest::newRow("keywords") << u"Keywords"_s;
    }
    void namedInEnglishAndChinese()
    {
        QFETCH(QString, key);
        // The range U+4E00 to U+9FFF is the block of CJK Unified Ideographs.
        const auto isCjk = [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; };
        const QString english = EntryValue(key);
        const QString chinese = EntryValue(key + u"[zh_CN]"_s);
        // The English value must be present and free of Chinese characters; on failure the value
        // itself is printed.
        QVERIFY2(!english.isEmpty() && std::none_of(english.begin(), english.end(), isCjk),
                 qPrintable(english));
        // any_of is false for an empty string, so a missing Chinese translation fails too.
        QVERIFY2(std::any_of(chinese.begin(), chinese.end(), isCjk), qPrintable(chinese));
        QCOMPARE(EntryValue(u"Name"_s), u"Tavoline"_s);

        QFile metainfo(QStringLiteral(TAVOLINE_RES_DIR "/") + AppId + u".metainfo.xml.in"_s);
        QVERIFY(metainfo.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(metainfo.readAll());
        // The metainfo template must hold an English summary and a zh-CN one as well.
        QVERIFY(xml.contains(u"<summary>Turn pictures"_s));
        QVERIFY(xml.contains(u"<summary xml:lang=\"zh-CN\">"_s));
    }

    void windowIconHasEverySize()
    {
        const QList<int> sizes{16, 32, 48, 64, 128, 256};
        QList<QSize> expected;
        for (const int size : sizes) {
            expected << QSize(size, size);
            // Each size has its own file, which must be exactly that size and carry an alpha
            // channel.
            const QImage image(TavolineResources::IconPath(size));
            QCOMPARE(image.size(), QSize(size, size));
            QVERIFY(image.hasAlphaChannel());
        }
        // The icon must list every size, in the same ascending order as the list above.
        QCOMPARE(TavolineResources::Icon().availableSizes(), expected);
    }
};

QTEST_MAIN(TestDesktopEntry)
#include "tst_DesktopEntry.moc"
