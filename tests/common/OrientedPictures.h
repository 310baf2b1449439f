#pragma once

#include <QByteArray>
#include <QtEndian>

// Writes an Exif orientation tag into encoded pictures, as phones and cameras store it: JPEG's
// APP1 segment, PNG's eXIf chunk.
namespace OrientedPictures {

// A TIFF structure with one directory holding the orientation, in either byte order.
inline QByteArray ExifTiff(int orientation, bool bigEndian)
{
    QByteArray tiff(26, '\0');
    auto *p = reinterpret_cast<uchar *>(tiff.data());
    auto put16 = [&](int at, quint16 v) { bigEndian ? qToBigEndian(v, p + at) : qToLittleEndian(v, p + at); };
    auto put32 = [&](int at, quint32 v) { bigEndian ? qToBigEndian(v, p + at) : qToLittleEndian(v, p + at); };
    tiff[0] = tiff[1] = bigEndian ? 'M' : 'I';
    put16(2, 42);
    put32(4, 8);       // the first directory
    put16(8, 1);       // one entry
    put16(10, 0x0112); // orientation
    put16(12, 3);      // SHORT
    put32(14, 1);      // one value
    put16(18, quint16(orientation));
    put32(22, 0); // no next directory
    return tiff;
}

// A PNG chunk with its checksum.
inline QByteArray PngChunk(const char *type, const QByteArray &data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    const QByteArray body = QByteArray(type) + data;
    chunk += body;
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : body) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    QByteArray tail(4, '\0');
    qToBigEndian(crc ^ 0xFFFFFFFFu, tail.data());
    return chunk + tail;
}

// The JPEG or PNG file with the orientation tag added (the first bytes tell which).
inline QByteArray Tag(const QByteArray &encoded, int orientation, bool bigEndian = true)
{
    const QByteArray tiff = ExifTiff(orientation, bigEndian);
    if (encoded.startsWith("\xFF\xD8")) {
        // APP1 right after the start of image.
        const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
        QByteArray segment("\xFF\xE1", 2);
        segment += char((exif.size() + 2) >> 8);
        segment += char((exif.size() + 2) & 0xFF);
        return encoded.left(2) + segment + exif + encoded.mid(2);
    }
    // eXIf right after the header chunk (8 bytes of signature, 25 of IHDR).
    return encoded.left(33) + PngChunk("eXIf", tiff) + encoded.mid(33);
}

} // namespace OrientedPictures
