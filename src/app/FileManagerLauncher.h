#pragma once

#include <QString>

// Shows output in the desktop's file manager. Failures are silent: there is nobody to tell.
// The dialog holds a replaceable instance so that tests can observe the calls.
class FileManagerLauncher
{
public:
    virtual ~FileManagerLauncher() = default;

    // Opens the file's folder with the file selected (org.freedesktop.FileManager1.ShowItems);
    // when no file manager answers, opens the folder alone.
    virtual void ShowFile(const QString &filePath);
    // Opens the folder with the desktop's default handler (xdg-open).
    virtual void ShowFolder(const QString &folderPath);
};
