/*
 * Thin wrappers over FileName's decoding and encoding. FromArgv decodes every argv entry in order,
 * the program name included.
 */
#include "RawArguments.h"

#include "FileName.h"

QString RawArguments::Decode(const QByteArray &bytes)
{
    return FileName::Decode(bytes);
}

QByteArray RawArguments::Encode(const QString &text)
{
    return FileName::Encode(text);
}

QStringList RawArguments::FromArgv(int argc, const char *const *argv)
{
    QStringList list;
    list.reserve(argc);
    for (int i = 0; i < argc; ++i)
        list += Decode(QByteArray(argv[i]));
    return list;
}
