/*
 * Lists a folder's entries, leaving out "." and "..". Each entry has its decoded name, its full
 * path, whether it is a symlink, and the kind of thing it leads to. Next reads one entry at a time
 * from a stream that the constructor opens and the destructor closes. List collects every entry,
 * sorted by name, and Reason gives the words for a kind that is not a plain file.
 */
#include "FolderListing.h"

#include "FileName.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

FolderListing::FolderListing(const QString &folder) : m_folder(folder)
{
    m_dir = opendir(FileName::Encode(folder).constData());
}

FolderListing::~FolderListing()
{
    if (m_dir)
        closedir(m_dir);
}

bool FolderListing::Next(Entry &entry)
{
    // A folder that could not be opened lists nothing.
    if (!m_dir)
        return false;
    while (const dirent *item = readdir(m_dir)) {
        const char *raw = item->d_name;
        if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0)
            continue;
        const QByteArray bytes(raw);
        // Bytes that are not UTF-8 are kept in the text (FileName), so the entry opens by its name.
        entry.name = FileName::Decode(bytes);
        // Folder "a/" with name "b" gives "a/b", and so does folder "a".
        entry.path = m_folder.endsWith(u'/') ? m_folder + entry.name : m_folder + u'/' + entry.name;
        entry.link = false;
        // The type is read from the inode (following symlinks); the entry itself is not opened.
        struct stat st;
        // This fails when a symlink's target is missing or the entry has vanished; the entry
        // itself is then checked, and a dangling symlink becomes BrokenLink while anything else
        // becomes Special.
        if (fstatat(dirfd(m_dir), raw, &st, 0) != 0) {
            if (fstatat(dirfd(m_dir), raw, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone since it was listed
            entry.kind = S_ISLNK(st.st_mode) ? BrokenLink : Special;
            entry.link = S_ISLNK(st.st_mode);
            return true;
        }
        struct stat own;
        // The listing's d_type is used when the file system fills it in; for DT_UNKNOWN the entry
        // itself is checked without following links.
        entry.link = item->d_type == DT_LNK ||
                     (item->d_type == DT_UNKNOWN &&
                      fstatat(dirfd(m_dir), raw, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode));
        if (S_ISREG(st.st_mode))
            entry.kind = File;
        else if (S_ISDIR(st.st_mode))
            entry.kind = Folder;
        else
            entry.kind = Special;
        return true;
    }
    return false;
}

QList<FolderListing::Entry> FolderListing::List(const QString &folder, bool *ok)
{
    QList<Entry> entries;
    FolderListing listing(folder);
    if (ok)
        *ok = listing.IsOpen();
    Entry entry;
    while (listing.Next(entry))
        entries.append(entry);
    // Sorting by name makes the order independent of the order readdir returns.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
    return entries;
}

QString FolderListing::Reason(Kind kind)
{
    switch (kind) {
    case File:
        return {};
    case Folder:
        return QStringLiteral("folder");
    case Special:
        return QStringLiteral("not a regular file");
    case BrokenLink:
        return QStringLiteral("broken symlink");
    case BadName:
        return QStringLiteral("file name is not valid UTF-8");
    }
    return {};
}
