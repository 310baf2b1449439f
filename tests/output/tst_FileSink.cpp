// Where FileSink's bytes go for every kind of target, what it leaves in the folder, and the checks
// it makes before writing.
#include "FileSink.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using TestFiles::Entries;
using TestFiles::ReadAll;
using TestFiles::WriteAll;

namespace {

enum class Target
{
    Absent,
    EarlierOutput,
    LinkToFile,
    DanglingLink,
    FifoWithReader,
    FifoWithoutReader,
    FifoReaderLeaves,
    LinkToFifo,
    NullDevice,
    LinkToFull,
    BlockDevice,
    SocketWithReader,
    Folder,
};

mode_t TypeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// Longer than a pipe's buffer and than the sink's direct-write threshold, so a reader that does
// not keep up blocks the writer and large appends bypass the buffer.
QByteArray Payload()
{
    QByteArray bytes;
    for (int i = 0; bytes.size() < 700 * 1024; ++i)
        bytes += "row " + QByteArray::number(i) + " of the text picture\r\n";
    return bytes;
}

// Writes bytes through a fresh sink in a few appends of different sizes.
bool WriteThrough(FileSink &sink, const QByteArray &bytes)
{
    const qsizetype pieces[] = {10, 300 * 1024, 5000};
    qsizetype at = 0;
    for (qsizetype piece : pieces) {
        if (!sink.Append(bytes.constData() + at, piece))
            return false;
        at += piece;
    }
    return sink.Append(bytes.constData() + at, bytes.size() - at) && sink.Finish();
}

// Reads a descriptor to its end on a thread of its own.
class Reader
{
public:
    // leave: stops after the first block, as a reader that went away.
    void Start(int fd, bool accept, bool leave)
    {
        m_thread = std::thread([this, fd, accept, leave] {
            const int from = accept ? ::accept(fd, nullptr, nullptr) : fd;
            char block[65536];
            ssize_t n = 0;
            while (from >= 0 && (n = ::read(from, block, sizeof block)) > 0) {
                m_received.append(block, n);
                if (leave)
                    break;
            }
            if (accept && from >= 0)
                ::close(from);
            ::close(fd);
        });
    }
    QByteArray Finish()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_received;
    }
    ~Reader() { Finish(); }

private:
    std::thread m_thread;
    QByteArray m_received;
};

} // namespace

class TestFileSink : public QObject
{
    Q_OBJECT

private slots:
    void targets_data();
    void targets();
    void nothingNamedWhileWriting();
    void movedFolderIsStillCleaned();
    void outputThatCannotFitFailsAtOnce();
    void smallFileSystem();
};

void TestFileSink::targets_data()
{
    QTest::addColumn<Target>("target");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("error");         // part of the error text when it fails
    QTest::addColumn<bool>("fileAtTarget");     // the bytes end up in a regular file named "out"
    QTest::addColumn<QStringList>("remaining"); // the folder afterwards

    const QStringList out{QStringLiteral("out")};
    QTest::newRow("new file") << Target::Absent << true << QString() << true << out;
    QTest::newRow("earlier output") << Target::EarlierOutput << true << QString() << true << out;
    QTest::newRow("link to a file is replaced")
        << Target::LinkToFile << true << QString() << true
        << QStringList({QStringLiteral("elsewhere"), QStringLiteral("out")});
    QTest::newRow("dangling link is replaced") << Target::DanglingLink << true << QString() << true << out;
    QTest::newRow("FIFO with a reader") << Target::FifoWithReader << true << QString() << false << out;
    QTest::newRow("FIFO without a reader") << Target::FifoWithoutReader << false
                                           << QStringLiteral("a FIFO that no process reads") << false << out;
    // Without care the writer would be ended by SIGPIPE, and this test with it.
    QTest::newRow("FIFO whose reader leaves")
        << Target::FifoReaderLeaves << false << QString::fromLocal8Bit(std::strerror(EPIPE)) << false << out;
    QTest::newRow("link to a FIFO") << Target::LinkToFifo << true << QString() << false
                                    << QStringList({QStringLiteral("fifo"), QStringLiteral("out")});
    QTest::newRow("null device") << Target::NullDevice << true << QString() << false << out;
    QTest::newRow("link to /dev/full")
        << Target::LinkToFull << false << QString::fromLocal8Bit(std::strerror(ENOSPC)) << false << out;
    QTest::newRow("block device") << Target::BlockDevice << false << QStringLiteral("a block device") << false
                                  << out;
    QTest::newRow("socket with a reader") << Target::SocketWithReader << true << QString() << false << out;
    QTest::newRow("folder") << Target::Folder << false << QString::fromLocal8Bit(std::strerror(EISDIR))
                            << false << out;
}

void TestFileSink::targets()
{
    QFETCH(Target, target);
    QFETCH(bool, succeeds);
    QFETCH(QString, error);
    QFETCH(bool, fileAtTarget);
    QFETCH(QStringList, remaining);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("out"));
    const QByteArray encoded = QFile::encodeName(path);
    const QByteArray bytes = Payload();
    Reader reader;
    int readEnd = -1;
    mode_t type = S_IFREG;

    switch (target) {
    case Target::Absent:
        break;
    case Target::EarlierOutput:
        QVERIFY(WriteAll(path, QByteArray(2 * bytes.size(), 'x')));
        break;
    case Target::LinkToFile:
        QVERIFY(WriteAll(dir.filePath(QStringLiteral("elsewhere")), "kept"));
        QVERIFY(QFile::link(QStringLiteral("elsewhere"), path));
        break;
    case Target::DanglingLink:
        QVERIFY(QFile::link(QStringLiteral("nowhere/at/all"), path));
        break;
    case Target::FifoWithReader:
    case Target::FifoWithoutReader:
    case Target::FifoReaderLeaves:
        type = S_IFIFO;
        QCOMPARE(::mkfifo(encoded.constData(), 0600), 0);
        if (target != Target::FifoWithoutReader) {
            readEnd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            QVERIFY(readEnd >= 0);
        }
        break;
    case Target::LinkToFifo: {
        type = S_IFLNK;
        const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("fifo")));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        QVERIFY(QFile::link(QStringLiteral("fifo"), path));
        readEnd = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(readEnd >= 0);
        break;
    }
    case Target::NullDevice:
    case Target::BlockDevice:
        // The null device's numbers; the block device's (a loop device) are never opened.
        type = target == Target::NullDevice ? S_IFCHR : S_IFBLK;
        if (::mknod(encoded.constData(), type | 0666,
                    target == Target::NullDevice ? makedev(1, 3) : makedev(7, 0)) != 0)
            QSKIP(qPrintable(QStringLiteral("cannot make a device node here: ") +
                             QString::fromLocal8Bit(std::strerror(errno))));
        break;
    case Target::LinkToFull:
        type = S_IFLNK;
        if (TypeOf(QStringLiteral("/dev/full")) != S_IFCHR)
            QSKIP("no /dev/full");
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), path));
        break;
    case Target::SocketWithReader: {
        type = S_IFSOCK;
        readEnd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(readEnd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        QVERIFY(size_t(encoded.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
        QCOMPARE(::bind(readEnd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        QCOMPARE(::listen(readEnd, 1), 0);
        break;
    }
    case Target::Folder:
        type = S_IFDIR;
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("out/inside"))));
        break;
    }

    FileSink sink(path);
    // What is written into (a device, FIFO or socket, or a link to one) gets line feeds, as
    // standard output does; a file that is made or replaced gets CR LF.
    const bool writtenInto = type == S_IFCHR || type == S_IFIFO || type == S_IFSOCK || type == S_IFLNK;
    QCOMPARE(sink.LineEnd(), QByteArray(writtenInto ? "\n" : "\r\n"));
    QCOMPARE(FileSink::LineEndFor(path), sink.LineEnd());
    const bool begun = sink.Begin(bytes.size());
    if (readEnd >= 0) {
        // Started once the writer is there: a FIFO's reader would see the end at once otherwise.
        if (target != Target::SocketWithReader) {
            const int flags = ::fcntl(readEnd, F_GETFL);
            QCOMPARE(::fcntl(readEnd, F_SETFL, flags & ~O_NONBLOCK), 0);
        }
        reader.Start(readEnd, target == Target::SocketWithReader, target == Target::FifoReaderLeaves);
    }
    const bool written = begun && WriteThrough(sink, bytes);
    if (!written)
        sink.Abort();
    const QByteArray received = reader.Finish();

    QCOMPARE(written, succeeds);
    if (succeeds)
        QCOMPARE(sink.ErrorString(), QString());
    else
        QVERIFY2(sink.ErrorString().contains(error), qPrintable(sink.ErrorString()));
    QCOMPARE(Entries(dir.path()), remaining);
    if (fileAtTarget) {
        QCOMPARE(TypeOf(path), mode_t(S_IFREG));
        QVERIFY(ReadAll(path) == bytes);
    } else {
        QCOMPARE(TypeOf(path), type);
        if (readEnd >= 0 && succeeds)
            QVERIFY(received == bytes);
    }
    if (target == Target::LinkToFile)
        QCOMPARE(ReadAll(dir.filePath(QStringLiteral("elsewhere"))), QByteArray("kept"));
    if (target == Target::Folder)
        QCOMPARE(Entries(path), QStringList{QStringLiteral("inside")});
}

void TestFileSink::nothingNamedWhileWriting()
{
    // The output being written has no name, so however the process ends it leaves nothing.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out"));
    for (bool earlier : {false, true}) {
        if (earlier)
            QVERIFY(WriteAll(path, "earlier"));
        const QStringList before = Entries(dir.path());
        FileSink sink(path);
        QVERIFY(sink.Begin(1000));
        QVERIFY(sink.Append(QByteArray(1000, 'a')));
        QCOMPARE(Entries(dir.path()), before);
        sink.Abort();
        QCOMPARE(Entries(dir.path()), before);
        if (earlier)
            QCOMPARE(ReadAll(path), QByteArray("earlier"));

        QVERIFY(sink.Begin(1000));
        QVERIFY(sink.Append(QByteArray(1000, 'b')));
        QVERIFY(sink.Finish());
        QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("out")});
        QCOMPARE(ReadAll(path), QByteArray(1000, 'b'));
    }
}

void TestFileSink::movedFolderIsStillCleaned()
{
    // The folder is moved while the output is written: the output still lands in it, by its new
    // name, and an abandoned one leaves nothing there.
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first"));
    const QString moved = dir.filePath(QStringLiteral("moved"));
    for (bool finish : {true, false}) {
        QVERIFY(QDir().mkpath(first));
        FileSink sink(first + QStringLiteral("/out"));
        QVERIFY(sink.Begin(6));
        QVERIFY(sink.Append("abc", 3));
        QVERIFY(QDir().rename(first, moved));
        QVERIFY(sink.Append("def", 3));
        if (finish) {
            QVERIFY(sink.Finish());
            QCOMPARE(Entries(moved), QStringList{QStringLiteral("out")});
            QCOMPARE(ReadAll(moved + QStringLiteral("/out")), QByteArray("abcdef"));
        } else {
            sink.Abort();
            QCOMPARE(Entries(moved), QStringList());
        }
        QVERIFY(!QFileInfo::exists(first));
        QVERIFY(QDir(moved).removeRecursively());
    }
}

void TestFileSink::outputThatCannotFitFailsAtOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out"));
    struct statvfs fs
    {
    };
    QCOMPARE(::statvfs(QFile::encodeName(dir.path()).constData(), &fs), 0);
    const qsizetype huge = 1'000'000'000'000'000;
    QVERIFY(static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize <
            static_cast<unsigned long long>(huge));

    FileSink sink(path);
    QVERIFY(!sink.Begin(huge));
    QVERIFY2(sink.ErrorString().contains(QStringLiteral("needs 1000000000000000 bytes, ")) &&
                 sink.ErrorString().endsWith(QStringLiteral(" free")),
             qPrintable(sink.ErrorString()));
    QCOMPARE(Entries(dir.path()), QStringList());

    // A FIFO has no free space to speak of: the same size is no reason to refuse it.
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("fifo")));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    const int readEnd = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(readEnd >= 0);
    FileSink stream(dir.filePath(QStringLiteral("fifo")));
    const bool begun = stream.Begin(huge);
    ::close(readEnd);
    QVERIFY2(begun, qPrintable(stream.ErrorString()));
}

void TestFileSink::smallFileSystem()
{
    // A file system of one mebibyte: an output of two does not start, one of half a mebibyte
    // does, and replacing an earlier output needs room for both at once.
    QTemporaryDir dir;
    const QByteArray mountPoint = QFile::encodeName(dir.path());
    if (::mount("tavoline-test", mountPoint.constData(), "tmpfs", 0, "size=1m") != 0)
        QSKIP(qPrintable(QStringLiteral("cannot mount a small tmpfs: ") +
                         QString::fromLocal8Bit(std::strerror(errno))));
    const QString path = dir.filePath(QStringLiteral("out"));
    const qsizetype half = 512 * 1024;
    bool ok = true;
    {
        FileSink sink(path);
        ok = ok && !sink.Begin(2 * 1024 * 1024) &&
             sink.ErrorString().contains(QStringLiteral("needs 2097152 bytes"));
        ok = ok && Entries(dir.path()).isEmpty();
        ok = ok && sink.Begin(half) && sink.Append(QByteArray(half, 'a')) && sink.Finish();
        ok = ok && !sink.Begin(768 * 1024) &&
             sink.ErrorString().contains(QStringLiteral("needs 786432 bytes"));
        ok = ok && ReadAll(path) == QByteArray(half, 'a');
    }
    const QStringList remaining = Entries(dir.path());
    ::umount2(mountPoint.constData(), MNT_DETACH);
    QVERIFY(ok);
    QCOMPARE(remaining, QStringList{QStringLiteral("out")});
}

QTEST_GUILESS_MAIN(TestFileSink)
#include "tst_FileSink.moc"
