#pragma once

#include <QString>

class QWidget;

// Checks and creation of folder paths typed or picked by the user. Paths are absolute '/' paths; "/" is
// the root. Every component must pass IsValidFolderName, so the folders created here also carry names
// that other systems accept.

// Returns 1 when `component` is a usable folder name, 0 when it is empty, starts or ends with a space, a
// tab or '.', or holds any of  " * / : < > ? \ |
int IsValidFolderName(const QString &component);

// Returns 0 when the path is valid (and, unless checkOnly, every level of it now exists: missing levels
// are created from the root down, existing ones left alone), 1 when the path is invalid, 2 when a level
// could not be created. A file of the same name counts as an existing level.
int MakeFolderPath(const QString &path, bool checkOnly);

// Checks the path and offers to create it when it does not exist, telling the user about any problem in
// a message box owned by `parent`. Returns 0 when the folder exists or was created, -1 when the user
// declined the creation, 1 for an invalid path, 2 when the creation failed.
int ValidateFolder(const QString &path, QWidget *parent);
