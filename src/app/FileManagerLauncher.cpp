#include "FileManagerLauncher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

void FileManagerLauncher::ShowFile(const QString &filePath)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        ShowFolder(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(filePath).toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous, so a file manager that is slow to start never blocks the window.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), nullptr);
    // The reply may come after this launcher is gone, so the fallback does not go through it.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, folder] {
        watcher->deleteLater();
        if (watcher->isError()) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        }
    });
}

void FileManagerLauncher::ShowFolder(const QString &folderPath)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(folderPath));
}
