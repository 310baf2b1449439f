// The desktop integration files against the program: the picture types the desktop entry offers
// Tavoline for are the ones Qt reads here, and the window icon carries every installed size.
#include "TavolineResources.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
const QString AppId = u"io.github.tavoline.Tavoline"_s;

// The value of key in the desktop entry's main group, as written (no locale variants).
QString EntryValue(const QString &key)
{
    QFile file(QStringLiteral(TAVOLINE_RES_DIR "/") + AppId + u".desktop"_s);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    const QString prefix = key + u'=';
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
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
            if (type.startsWith("image/")) {
                readable << QString::fromLatin1(type);
            }
        }
        listed.sort();
        readable.sort();
        QVERIFY(!readable.isEmpty());
        QCOMPARE(listed, readable);
    }

    void entryStartsTavolineWithTheChosenFiles()
    {
        QCOMPARE(EntryValue(u"Exec"_s), u"tavoline %F"_s);
        QCOMPARE(EntryValue(u"Icon"_s), AppId);
    }

    void windowIconHasEverySize()
    {
        const QList<int> sizes{16, 32, 48, 64, 128, 256};
        QList<QSize> expected;
        for (const int size : sizes) {
            expected << QSize(size, size);
            const QImage image(TavolineResources::IconPath(size));
            QCOMPARE(image.size(), QSize(size, size));
            QVERIFY(image.hasAlphaChannel());
        }
        QCOMPARE(TavolineResources::Icon().availableSizes(), expected);
    }
};

QTEST_MAIN(TestDesktopEntry)
#include "tst_DesktopEntry.moc"
