#pragma once

#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QString>
#include <QStringList>

// Small file helpers the suites share.
namespace TestFiles {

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

} // namespace TestFiles
