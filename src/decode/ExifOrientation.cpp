#include "ExifOrientation.h"

#include <QtEndian>

namespace {

quint32 Read(const uchar *p, int bytes, bool bigEndian)
{
    if (bytes == 2)
        return bigEndian ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
    return bigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
}

} // namespace

int ExifOrientation::Parse(const QByteArray &exif)
{
    // JPEG writes "Exif\0\0" before the TIFF header; some PNG writers copy it into eXIf too.
    const QByteArray tiff = exif.startsWith(QByteArrayLiteral("Exif\0\0")) ? exif.mid(6) : exif;
    const auto *data = reinterpret_cast<const uchar *>(tiff.constData());
    const qint64 size = tiff.size();
    if (size < 8)
        return 1;
    bool bigEndian = false;
    if (tiff.startsWith("MM"))
        bigEndian = true;
    else if (!tiff.startsWith("II"))
        return 1;
    if (Read(data + 2, 2, bigEndian) != 42)
        return 1;
    // The first directory (the main picture's) holds the tag; entries are 12 bytes each.
    const qint64 directory = Read(data + 4, 4, bigEndian);
    if (directory < 8 || directory + 2 > size)
        return 1;
    const qint64 entries = Read(data + directory, 2, bigEndian);
    for (qint64 i = 0; i < entries; ++i) {
        const qint64 entry = directory + 2 + i * 12;
        if (entry + 12 > size)
            return 1;
        if (Read(data + entry, 2, bigEndian) != 0x0112)
            continue;
        // One SHORT (type 3), stored at the start of the value field.
        if (Read(data + entry + 2, 2, bigEndian) != 3 || Read(data + entry + 4, 4, bigEndian) != 1)
            return 1;
        const quint32 value = Read(data + entry + 8, 2, bigEndian);
        return value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}
