// The launcher behind the Open button: the file manager's ShowItems over the session bus, and the
// folder opened through the desktop's URL handler when no file manager answers.
#include "FileManagerLauncher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

// Stands in for the desktop: records the URLs QDesktopServices::openUrl is given.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

// A file manager on the test's own bus.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    void ShowItems(const QStringList &uris, const QString &) { shown << uris; }
};

class TestFileManagerLauncher : public QObject
{
    Q_OBJECT

private:
    QProcess m_bus;
    UrlRecorder m_desktop;

private slots:
    void initTestCase() { QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_desktop, "open"); }
    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        if (m_bus.state() != QProcess::NotRunning) {
            m_bus.kill();
            m_bus.waitForFinished();
        }
    }
    void init() { m_desktop.urls.clear(); }

    void folderOpensThroughTheDesktop()
    {
        FileManagerLauncher launcher;
        launcher.ShowFolder(QStringLiteral("/tmp/out"));
        QCOMPARE(m_desktop.urls, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/out"))});
    }

    // No file manager on a bus and no desktop handler to start: the launcher says so.
    void nothingToShowWithIsTold()
    {
        QTemporaryDir emptyPath;
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(emptyPath.path()));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        FileManagerLauncher launcher;
        QSignalSpy failed(&launcher, &FileManagerLauncher::failed);
        launcher.ShowFolder(QStringLiteral("/tmp/out"));
        qputenv("PATH", path);
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_desktop, "open");
        QCOMPARE(failed.size(), qsizetype(1));
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("/tmp/out"));
        // With a handler, nothing is told.
        launcher.ShowFolder(QStringLiteral("/tmp/out"));
        QCOMPARE(failed.size(), qsizetype(1));
        QCOMPARE(m_desktop.urls, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/out"))});
    }

    void fileManagerSelectsTheFile()
    {
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                    QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted()) {
            QSKIP("dbus-daemon is not available");
        }
        QTRY_VERIFY(m_bus.canReadLine());
        // A private session bus, set before anything connects to one.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.readLine().trimmed());
        QDBusConnection session = QDBusConnection::sessionBus();
        QVERIFY(session.isConnected());

        // No file manager on the bus yet: the call fails and the folder opens instead.
        FileManagerLauncher launcher;
        launcher.ShowFile(QStringLiteral("/tmp/pictures/a.png.html"));
        QTRY_COMPARE(m_desktop.urls, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/pictures"))});

        FakeFileManager manager;
        QVERIFY(session.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(session.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        m_desktop.urls.clear();
        launcher.ShowFile(QStringLiteral("/tmp/pictures/a b 图.png.html"));
        QTRY_COMPARE(manager.shown,
                     QStringList{QStringLiteral("file:///tmp/pictures/a%20b%20%E5%9B%BE.png.html")});
        QCOMPARE(m_desktop.urls, QList<QUrl>());
    }
};

QTEST_MAIN(TestFileManagerLauncher)
#include "tst_FileManagerLauncher.moc"
