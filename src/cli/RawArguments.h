#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Command-line arguments are bytes. Qt decodes them as UTF-8 and turns invalid bytes into U+FFFD,
// which loses them. Here every byte that is not part of a valid UTF-8 sequence becomes the lone
// surrogate U+DC00 + byte instead, so the original bytes can be recovered exactly (for example to
// tell a fill text that is not valid UTF-8 from one holding U+FFFD).
class RawArguments
{
public:
    static QString Decode(const QByteArray &bytes);
    static QByteArray Encode(const QString &text);
    static QStringList FromArgv(int argc, const char *const *argv);
};
