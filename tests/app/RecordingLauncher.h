#pragma once

#include "FileManagerLauncher.h"

#include <QStringList>

// Records what the Open button asks the file manager for, instead of starting one. With
// nothingShows set, it answers as a desktop without a file manager does.
class RecordingLauncher : public FileManagerLauncher
{
public:
    void ShowFile(const QString &filePath) override { Record(QStringLiteral("file:"), filePath); }
    void ShowFolder(const QString &folderPath) override { Record(QStringLiteral("folder:"), folderPath); }

    QStringList calls;
    bool nothingShows = false;

private:
    void Record(const QString &kind, const QString &path)
    {
        calls << kind + path;
        if (nothingShows)
            emit failed(path);
    }
};
