#pragma once

#include <QObject>
#include <QString>

// Shows output in the desktop's file manager. When nothing can show it, failed() says so, for the
// window to tell the user. The dialog holds a replaceable instance so that tests can observe the
// calls.
class FileManagerLauncher : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Opens the file's folder with the file selected (org.freedesktop.FileManager1.ShowItems);
    // when no file manager answers, opens the folder alone.
    virtual void ShowFile(const QString &filePath);
    // Opens the folder with the desktop's default handler (xdg-open).
    virtual void ShowFolder(const QString &folderPath);

signals:
    // Neither a file manager nor the desktop's handler could show path.
    void failed(const QString &path);
};
