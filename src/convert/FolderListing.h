#pragma once

#include <QList>
#include <QString>

#include <dirent.h>

// The entries of one folder and what each of them is, decided without opening any of them: a
// named pipe, socket or device would block or misbehave when opened as a picture, so only
// regular files (directly or through a symlink) are offered for conversion. Hidden entries
// count like any other; sub-folders are reported, never entered.
class FolderListing
{
public:
    enum Kind
    {
        File,       // a regular file, or a symlink to one: converted
        Folder,     // a folder, or a symlink to one: skipped
        Special,    // a named pipe, socket or device: skipped, never opened
        BrokenLink, // a symlink that leads nowhere: skipped
        BadName,    // not listed any more: a name that is not UTF-8 keeps its bytes (FileName)
    };

    struct Entry
    {
        QString name; // the name in the folder
        QString path; // folder + '/' + name
        Kind kind = File;
        bool link = false; // the entry itself is a symlink (kind says what it leads to)
    };

    explicit FolderListing(const QString &folder);
    ~FolderListing();
    FolderListing(const FolderListing &) = delete;
    FolderListing &operator=(const FolderListing &) = delete;

    // False when the folder could not be opened (missing, not a folder, not readable).
    bool IsOpen() const { return m_dir != nullptr; }
    // The next entry in the order the file system gives; false after the last one.
    bool Next(Entry &entry);

    // Every entry, sorted by name. ok (when given) tells whether the folder could be read.
    static QList<Entry> List(const QString &folder, bool *ok = nullptr);

    // Why an entry that is not converted is passed over, in English, e.g. "folder".
    static QString Reason(Kind kind);

private:
    QString m_folder;
    DIR *m_dir = nullptr;
};
