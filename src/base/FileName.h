#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QUrl;

// File names are bytes. Qt decodes them as UTF-8 and turns invalid bytes into U+FFFD, which loses
// them. Here every byte that is not part of a valid UTF-8 sequence becomes the lone surrogate
// U+DC00 + byte instead, so a name read from the command line or a folder keeps its bytes: it can
// be opened, and an output named after it gets the same bytes. Other command-line arguments are
// decoded alike (a fill text that is not UTF-8 stays apart from one holding U+FFFD).
class FileName
{
public:
    static QString Decode(const QByteArray &bytes);
    static QByteArray Encode(const QString &text);
    // The program's arguments, each decoded.
    static QStringList DecodeArguments(int argc, const char *const *argv);
    // True when the name holds bytes that are not UTF-8 (Qt cannot open it by its text).
    static bool IsRaw(const QString &name);
    // The name for messages: each byte that is not UTF-8 shown as U+FFFD.
    static QString Display(const QString &name);
    static bool Exists(const QString &name);
    // Following links, as QFileInfo's isFile() and isDir().
    static bool IsFile(const QString &name);
    static bool IsFolder(const QString &name);
    // A file: URL's path (a dropped file's), empty for other URLs.
    static QString FromLocalUrl(const QUrl &url);

    // A path Qt's files can open for reading: the name itself, or for a raw name the open
    // descriptor's name in /proc (empty when it cannot be opened), valid while this lives.
    class Opened
    {
    public:
        explicit Opened(const QString &name);
        ~Opened();
        Opened(const Opened &) = delete;
        Opened &operator=(const Opened &) = delete;
        QString Path() const { return m_path; }

    private:
        QString m_path;
        int m_fd = -1;
    };
};
