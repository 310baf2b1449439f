#pragma once

#include "FileManagerLauncher.h"

#include <QStringList>

// Records what the Open button asks the file manager for, instead of starting one.
class RecordingLauncher : public FileManagerLauncher
{
public:
    void ShowFile(const QString &filePath) override { calls << QStringLiteral("file:") + filePath; }
    void ShowFolder(const QString &folderPath) override { calls << QStringLiteral("folder:") + folderPath; }

    QStringList calls;
};
