// Which entries of a folder are offered for conversion, decided without opening any of them.
#include "FileName.h"
#include "FolderListing.h"
#include "TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Registering the enum with Qt's metatype system lets QTest::addColumn and QFETCH carry
// FolderListing::Kind values as row data.
Q_DECLARE_METATYPE(FolderListing::Kind)

using namespace Qt::StringLiterals;

namespace {

// Makes one kind of entry named name in dir; false when the machine does not allow it.
bool Make(const QString &kind, const QString &dir, const QString &name)
{
    const QString path = dir + u'/' + name;
    // The POSIX calls below need the path in the file system's byte encoding, not as a QString.
    const QByteArray raw = QFile::encodeName(path);
    // An "unreadable" entry is a saved picture whose permissions are then all cleared, yet the
    // kinds rows still expect it listed as File.
    if (kind == u"file" || kind == u"unreadable")
        return TestFiles::SavePicture(path) &&
               (kind == u"file" || QFile::setPermissions(path, QFileDevice::Permissions()));
    if (kind == u"folder")
        return QDir(dir).mkdir(name);
    if (kind == u"fifo")
        return mkfifo(raw.constData(), 0600) == 0;
    if (kind == u"socket") {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path has room for a fixed number of bytes including the final zero, so a path that
        // fills it is refused; the address zeroed by {} supplies that zero after the copy.
        if (fd < 0 || size_t(raw.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, raw.constData(), size_t(raw.size()));
        // Binding is what creates the socket entry at the path, and that entry stays in the folder
        // after the descriptor is closed.
        const bool bound = bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        close(fd);
        return bound;
    }
    // The link target is relative, so it resolves against the link's own folder and reaches the
    // picture saved beside it.
    if (kind == u"link to file")
        return TestFiles::SavePicture(dir + u"/target.png"_s) && symlink("target.png", raw.constData()) == 0;
    if (kind == u"link to folder")
        return QDir(dir).mkdir(QStringLiteral("target")) && symlink("target", raw.constData()) == 0;
    // "nowhere" is never created, so this link's target does not exist.
    if (kind == u"dangling link")
        return symlink("nowhere", raw.constData()) == 0;
    // An unknown kind reports false, which makes kinds() skip the row rather than fail it.
    return false;
}

} // namespace

class TestFolderListing : public QObject
{
    Q_OBJECT

private slots:
    // Most names end in .png, including the folder, fifo and socket rows, so the expected kind has
    // to come from the entry's type and not its extension.
    void kinds_data()
    {
        QTest::addColumn<QString>("make");
        QTest::addColumn<QString>("name");
        QTest::addColumn<FolderListing::Kind>("kind");
        QTest::newRow("regular file") << u"file"_s << u"a.png"_s << FolderListing::File;
        QTest::newRow("hidden file") << u"file"_s << u".hidden.png"_s << FolderListing::File;
        QTest::newRow("unreadable file") << u"unreadable"_s << u"locked.png"_s << FolderListing::File;
        QTest::newRow("folder") << u"folder"_s << u"sub"_s << FolderListing::Folder;
        QTest::newRow("folder named like a picture")
            << u"folder"_s << u"folder.png"_s << FolderListing::Folder;
        QTest::newRow("fifo") << u"fifo"_s << u"pipe.png"_s << FolderListing::Special;
        QTest::newRow("socket") << u"socket"_s << u"socket.png"_s << FolderListing::Special;
        QTest::newRow("symlink to a file") << u"link to file"_s << u"link.png"_s << FolderListing::File;
        QTest::newRow("symlink to a folder") << u"link to folder"_s << u"link.png"_s << FolderListing::Folder;
        QTest::newRow("dangling symlink") << u"dangling link"_s << u"gone.png"_s << FolderListing::BrokenLink;
    }

    void kinds()
    {
        QFETCH(QString, make);
        QFETCH(QString, name);
        QFETCH(FolderListing::Kind, kind);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        if (!Make(make, dir.path(), name))
            QSKIP("this machine does not let the test make that entry");

        bool ok = false;
        const QList<FolderListing::Entry> entries = FolderListing::List(dir.path(), &ok);
        QVERIFY(ok);
        // Link rows also leave target.png or target in the folder, so the row's entry is found by
        // name instead of being assumed the only one.
        const auto entry = std::find_if(entries.cbegin(), entries.cend(),
                                        [&](const FolderListing::Entry &e) { return e.name == name; });
        QVERIFY2(entry != entries.cend(), qPrintable(name));
        QCOMPARE(entry->kind, kind);
        QCOMPARE(entry->path, dir.path() + u'/' + name);
        // The link flag is expected exactly on the three rows whose make kind contains "link".
        QCOMPARE(entry->link, make.contains(u"link"_s));
        // Only a File gives an empty reason; every other kind must give a non-empty one.
        QCOMPARE(FolderListing::Reason(kind).isEmpty(), kind == FolderListing::File);
    }

    // A name whose bytes are not UTF-8 keeps them in its text: it is a file like any other, and
    // its name gives the same bytes back.
    void nameThatIsNotUtf8()
    {
        QTemporaryDir dir;
        const QByteArray raw = QFile::encodeName(dir.path()) + "/bad\xff\xfe.png";
        // O_CREAT makes an empty file under the raw bytes; a file system that rejects such names
        // makes the test skip.
        const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0600);
        if (fd < 0)
            QSKIP("the file system refuses names that are not UTF-8");
        close(fd);
        const QList<FolderListing::Entry> entries = FolderListing::List(dir.path());
        QCOMPARE(entries.size(), qsizetype(1));
        QCOMPARE(entries.at(0).kind, FolderListing::File);
        QCOMPARE(FileName::Encode(entries.at(0).name), QByteArray("bad\xff\xfe.png"));
        QCOMPARE(FileName::Encode(entries.at(0).path), raw);
        QVERIFY(FileName::Exists(entries.at(0).path));
        // Each of the two invalid bytes is shown as one U+FFFD replacement character.
        QCOMPARE(FileName::Display(entries.at(0).name), QStringLiteral("bad\uFFFD\uFFFD.png"));
    }

    void sortedByNameAndStreamedInFileSystemOrder()
    {
        QTemporaryDir dir;
        // The files are made in the order c, a, b, so a sorted result cannot come from creation
        // order alone.
        for (const char *name : {"c.png", "a.png", "b.png"})
            QVERIFY(TestFiles::SavePicture(dir.filePath(QString::fromLatin1(name))));
        QStringList names;
        for (const FolderListing::Entry &entry : FolderListing::List(dir.path()))
            names << entry.name;
        QCOMPARE(names, (QStringList{u"a.png"_s, u"b.png"_s, u"c.png"_s}));

        FolderListing listing(dir.path());
        QVERIFY(listing.IsOpen());
        QStringList streamed;
        FolderListing::Entry entry;
        while (listing.Next(entry))
            streamed << entry.name;
        // Next gives entries in file system order, so the streamed names are sorted before being
        // compared with List's result.
        streamed.sort();
        QCOMPARE(streamed, names);
    }

    void folderThatCannotBeRead_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << u"missing"_s;
        // file.png exists but is a file, so listing it must fail just as listing a missing path
        // does.
        QTest::newRow("a file") << u"file.png"_s;
    }

    void folderThatCannotBeRead()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(TestFiles::SavePicture(dir.filePath(QStringLiteral("file.png"))));
        // ok starts true so the check below shows that List itself set it to false.
        bool ok = true;
        QVERIFY(FolderListing::List(dir.filePath(name), &ok).isEmpty());
        QVERIFY(!ok);
        QVERIFY(!FolderListing(dir.filePath(name)).IsOpen());
    }

    void trailingSlashGivesOneSeparator()
    {
        QTemporaryDir dir;
        QVERIFY(TestFiles::SavePicture(dir.filePath(QStringLiteral("a.png"))));
        // The trailing slash must not lead to a doubled separator in the entry's path.
        const QList<FolderListing::Entry> entries = FolderListing::List(dir.path() + u'/');
        QCOMPARE(entries.size(), qsizetype(1));
        QCOMPARE(entries.at(0).path, dir.filePath(QStringLiteral("a.png")));
    }
};

QTEST_GUILESS_MAIN(TestFolderListing)
#include "tst_FolderListing.moc"
