#include "FileName.h"

#include "Utf8.h"

#include <QUrl>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char16_t EscapeBase = 0xDC00;

} // namespace

QString FileName::Decode(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    const auto *begin = reinterpret_cast<const uchar *>(bytes.constData());
    const uchar *end = begin + bytes.size();
    const uchar *run = begin; // start of the current run of valid sequences
    const uchar *p = begin;
    while (p < end) {
        const qsizetype length = Utf8::SequenceLength(p, end);
        if (length > 0) {
            p += length;
            continue;
        }
        text += QString::fromUtf8(reinterpret_cast<const char *>(run), p - run);
        text += QChar(char16_t(EscapeBase + *p));
        run = ++p;
    }
    text += QString::fromUtf8(reinterpret_cast<const char *>(run), end - run);
    return text;
}

QByteArray FileName::Encode(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        const bool escaped = unit >= EscapeBase + 0x80 && unit <= EscapeBase + 0xFF &&
                             !(i > 0 && text.at(i - 1).isHighSurrogate());
        if (!escaped)
            continue;
        bytes += QStringView(text).mid(run, i - run).toUtf8();
        bytes += char(unit - EscapeBase);
        run = i + 1;
    }
    bytes += QStringView(text).mid(run).toUtf8();
    return bytes;
}

QStringList FileName::DecodeArguments(int argc, const char *const *argv)
{
    QStringList list;
    list.reserve(argc);
    for (int i = 0; i < argc; ++i)
        list += Decode(QByteArray(argv[i]));
    return list;
}

bool FileName::IsRaw(const QString &name)
{
    for (const QChar c : name) {
        if (c.unicode() >= EscapeBase + 0x80 && c.unicode() <= EscapeBase + 0xFF)
            return true;
    }
    return false;
}

QString FileName::Display(const QString &name)
{
    QString shown = name;
    for (QChar &c : shown) {
        if (c.unicode() >= EscapeBase + 0x80 && c.unicode() <= EscapeBase + 0xFF)
            c = QChar::ReplacementCharacter;
    }
    return shown;
}

namespace {
// The entry's type, following links; 0 when there is none. By the name's bytes, raw or not.
mode_t TypeOf(const QString &name)
{
    struct stat st;
    return ::stat(FileName::Encode(name).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}
} // namespace

bool FileName::Exists(const QString &name)
{
    return TypeOf(name) != 0;
}

bool FileName::IsFile(const QString &name)
{
    return TypeOf(name) == S_IFREG;
}

bool FileName::IsFolder(const QString &name)
{
    return TypeOf(name) == S_IFDIR;
}

QString FileName::FromLocalUrl(const QUrl &url)
{
    if (!url.isLocalFile())
        return QString();
    // The path's own bytes: toLocalFile() would turn bytes that are not UTF-8 into U+FFFD.
    return Decode(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

FileName::Opened::Opened(const QString &name) : m_path(name)
{
    if (!IsRaw(name))
        return;
    // Qt opens files by names it encodes as UTF-8: the bytes are opened here, and readers take
    // the descriptor's name in /proc, which is valid UTF-8.
    m_fd = ::open(Encode(name).constData(), O_RDONLY | O_CLOEXEC);
    m_path = m_fd >= 0 ? QStringLiteral("/proc/self/fd/%1").arg(m_fd) : QString();
}

FileName::Opened::~Opened()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
