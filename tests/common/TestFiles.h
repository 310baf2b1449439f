#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QtEndian>

// Small file helpers the suites share.
namespace TestFiles {

// A file's bytes; a marker no output holds when it cannot be read, so a missing file never
// compares equal to an empty one.
inline QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replaces the file with bytes; false unless all were written.
inline bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The text with the line ends the outputs are written with.
inline QByteArray Crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

// Writes a BMP's file header and the start of its info header (infoSize bytes, 40 or more) into bmp,
// which holds at least 54 bytes: a width x height picture of bits per pixel, one plane, its pixels
// from dataOffset. Compression, colour counts and masks are left for the caller.
inline void PutBmpHeader(QByteArray &bmp, quint32 infoSize, quint32 width, quint32 height, quint16 bits,
                         quint32 dataOffset, quint32 fileSize)
{
    bmp[0] = 'B';
    bmp[1] = 'M';
    qToLittleEndian(fileSize, bmp.data() + 2);
    qToLittleEndian(dataOffset, bmp.data() + 10);
    qToLittleEndian(infoSize, bmp.data() + 14);
    qToLittleEndian(width, bmp.data() + 18);
    qToLittleEndian(height, bmp.data() + 22);
    qToLittleEndian<quint16>(1, bmp.data() + 26);
    qToLittleEndian(bits, bmp.data() + 28);
}

// The entries of a folder, hidden ones too, in name order.
inline QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Saves a picture of one colour; PNG unless the name or format says otherwise.
inline bool SavePicture(const QString &path, int width = 3, int height = 2, QRgb colour = qRgb(20, 40, 60),
                        const char *format = nullptr)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QImageWriter writer(path, format);
    if (writer.format().isEmpty())
        writer.setFormat("png");
    writer.setCompression(1);
    return writer.write(image);
}

// Elements per row and rows of a table-cell or text output (CR LF or LF line ends); invalid when
// the rows are not all of one length.
inline QSize OutputShape(const QByteArray &output)
{
    if (output.startsWith("<table")) {
        const qsizetype rows = output.count("<tr ");
        const qsizetype cells = output.count("<td ");
        return rows > 0 && cells % rows == 0 ? QSize(int(cells / rows), int(rows)) : QSize();
    }
    QList<QByteArray> lines = output.split('\n');
    if (lines.isEmpty() || !lines.constLast().isEmpty())
        return {};
    lines.removeLast();
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() != lines.constFirst().size())
            return {};
    }
    return lines.isEmpty() ? QSize() : QSize(int(lines.constFirst().size()), int(lines.size()));
}

} // namespace TestFiles
