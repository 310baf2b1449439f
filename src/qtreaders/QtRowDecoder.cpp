#include "QtRowDecoder.h"

#include "ExifOrientation.h"
#include "InterruptibleFile.h"
#include "RgbRows.h"

#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Bytes per pixel of the image Qt will decode into; 8 (the widest) when the reader cannot tell.
qint64 BytesPerPixel(QImage::Format format)
{
    if (format == QImage::Format_Invalid)
        return 8;
    return std::max(int(QImage::toPixelFormat(format).bitsPerPixel()) / 8, 1);
}

// Formats whose readers stop at the picture's end marker: for them, reading at the file's end
// means the file was cut short. Others (TIFF, WebP, ...) may read to the end of a whole file.
bool EndsAtMarker(const QByteArray &format)
{
    return format == "gif";
}

// The Exif orientation Qt's readers apply for a transformation.
int OrientationOf(QImageIOHandler::Transformations transformation)
{
    switch (int(transformation)) {
    case QImageIOHandler::TransformationMirror:
        return 2;
    case QImageIOHandler::TransformationRotate180:
        return 3;
    case QImageIOHandler::TransformationFlip:
        return 4;
    case QImageIOHandler::TransformationFlipAndRotate90:
        return 5;
    case QImageIOHandler::TransformationRotate90:
        return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90:
        return 7;
    case QImageIOHandler::TransformationRotate270:
        return 8;
    default:
        return 1;
    }
}

// The size of an icon's first picture (the one Qt's reader decodes) as its data holds it: a PNG's
// header, or a bitmap's (whose height counts the mask too). The directory's sizes are bytes, with
// 0 standing for 256, and a PNG's directory entry often holds nothing true. Invalid when the data
// tells nothing.
QSize IconPictureSize(QIODevice &file)
{
    if (!file.seek(0))
        return {};
    const QByteArray directory = file.read(6 + 16);
    if (directory.size() < 6 + 16)
        return {};
    const auto *d = reinterpret_cast<const uchar *>(directory.constData());
    const quint32 offset = qFromLittleEndian<quint32>(d + 6 + 12);
    if (!file.seek(offset))
        return {};
    const QByteArray data = file.read(24);
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    QSize size;
    if (data.size() == 24 && data.startsWith("\x89PNG\r\n\x1a\n") && data.mid(12, 4) == "IHDR")
        size = QSize(qFromBigEndian<qint32>(p + 16), qFromBigEndian<qint32>(p + 20));
    else if (data.size() >= 12 && qFromLittleEndian<quint32>(p) >= 12)
        size = QSize(qFromLittleEndian<qint32>(p + 4), qFromLittleEndian<qint32>(p + 8) / 2);
    file.seek(0);
    return size.width() > 0 && size.height() > 0 ? size : QSize();
}

} // namespace

void QtRowDecoder::PrepareReader(QImageReader &reader) const
{
    // No size limit here: the memory budget decides.
    reader.setAllocationLimit(0);
    reader.setAutoTransform(m_applyOrientation);
}

int QtRowDecoder::Open(const QString &path)
{
    m_path = path;
    m_image = QImage();
    m_next = 0;
    m_first.clear();
    m_fallback.clear();

    InterruptibleFile file(path, m_options.cancel, m_stop);
    if (!file.open(QIODevice::ReadOnly)) {
        SetFailure(DecodeFailure::Unreadable, QStringLiteral("cannot open the picture"));
        return 0;
    }
    QImageReader byContent(&file, QByteArray());
    PrepareReader(byContent);
    const bool contentReads = byContent.canRead();
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    if (!suffix.isEmpty() && (!contentReads || suffix != byContent.format()) &&
        QImageReader::supportedImageFormats().contains(suffix))
        m_fallback = suffix;
    if (contentReads)
        m_first = byContent.format();
    else if (!m_fallback.isEmpty())
        std::swap(m_first, m_fallback);
    else {
        SetFailure(DecodeFailure::NotAPicture);
        return 0;
    }

    QSize size;
    QImage::Format format = QImage::Format_Invalid;
    int orientation = 1;
    const auto readHeader = [&](QImageReader &reader) {
        size = reader.size();
        format = reader.imageFormat();
        orientation = m_applyOrientation ? OrientationOf(reader.transformation()) : 1;
    };
    // The header as the reader of m_first tells it; false when that reader cannot read the file.
    const auto readHeaderBySuffix = [&] {
        file.seek(0);
        QImageReader bySuffix(&file, m_first);
        PrepareReader(bySuffix);
        if (!bySuffix.canRead())
            return false;
        readHeader(bySuffix);
        return true;
    };
    // Where no reader knows the content, the extension's reader is the only one left.
    if (contentReads) {
        readHeader(byContent);
    } else if (!readHeaderBySuffix()) {
        SetFailure(DecodeFailure::NotAPicture);
        return 0;
    }
    // Qt's icon reader tells the directory's size, which need not be the picture's: the size is
    // taken from the picture's own header, and the picture decoded at once to be sure of it (an
    // icon is small). A file whose directory leads to no picture is no icon: a cursor's first
    // bytes are also a TGA's, for one.
    bool icon = m_first == "ico" || m_first == "cur";
    const QSize iconSize = icon ? IconPictureSize(file) : QSize();
    if (icon && !iconSize.isValid() && !m_fallback.isEmpty()) {
        icon = false;
        m_first = m_fallback;
        m_fallback.clear();
        if (!readHeaderBySuffix()) {
            SetFailure(DecodeFailure::NotAPicture);
            return 0;
        }
    }
    bool decodeNow = !size.isValid();
    if (!icon && !m_fallback.isEmpty()) {
        // Two readers may claim the file. When the second does not, or tells the same size,
        // nothing needs deciding now; otherwise only a decode tells whose size is right.
        file.seek(0);
        QImageReader other(&file, m_fallback);
        PrepareReader(other);
        const QSize otherSize = other.canRead() ? other.size() : QSize();
        if (!other.canRead()) {
            m_fallback.clear();
        } else if (otherSize != size) {
            decodeNow = true;
            if (otherSize.isValid() && (!size.isValid() || qint64(otherSize.width()) * otherSize.height() >
                                                               qint64(size.width()) * size.height())) {
                size = otherSize;
                format = other.imageFormat();
            }
        }
    }
    if (icon) {
        size = iconSize;
        if (!size.isValid()) {
            SetFailure(DecodeFailure::NotAPicture);
            return 0;
        }
        decodeNow = true;
    }
    if (size.isValid() && !WithinPixelLimit(size.width(), size.height()))
        return 0;
    // The reader turns a decoded picture into a copy of its own.
    if (size.isValid() && !FitsInBudget(qint64(size.width()) * size.height() * BytesPerPixel(format) *
                                        (orientation == 1 ? 1 : 2)))
        return 0;
    // The reader decodes into a picture of the stored size and turns it afterwards.
    m_headerSize = size;
    m_headerFormat = format;
    if (ExifOrientation::SwapsSides(orientation))
        size.transpose();
    if (decodeNow) {
        if (!Decode())
            return 0;
        if (icon && m_image.size() != size) {
            m_image = QImage();
            SetFailure(DecodeFailure::Damaged,
                       QStringLiteral(
                           "damaged picture: the icon's picture does not have the size its header gives"));
            return 0;
        }
        size = m_image.size();
    }
    // A reader may give a size that is not in the file (0 for a side it could not read).
    if (size.width() <= 0 || size.height() <= 0) {
        m_image = QImage();
        SetFailure(DecodeFailure::NotAPicture);
        return 0;
    }
    if (!SetSize(size.width(), size.height())) {
        m_image = QImage();
        return 0;
    }
    return 1;
}

bool QtRowDecoder::DecodeWith(const QByteArray &format)
{
    InterruptibleFile file(m_path, m_options.cancel, m_stop);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QImageReader reader(&file, format);
    PrepareReader(reader);
    try {
        // A reader that decodes into the picture it is given leaves what it does not write as
        // this fill, never as memory someone else used before.
        m_image = QImage();
        if (m_headerSize.isValid() && m_headerFormat != QImage::Format_Invalid) {
            m_image = QImage(m_headerSize, m_headerFormat);
            if (!m_image.isNull())
                std::memset(m_image.bits(), m_options.bufferFill, size_t(m_image.sizeInBytes()));
        }
        if (!reader.read(&m_image) || m_image.isNull()) {
            m_image = QImage();
            return false;
        }
    } catch (const std::bad_alloc &) {
        m_image = QImage();
        SetFailure(DecodeFailure::OutOfMemory);
        return false;
    }
    // A reader that asked for more than the file holds has rows it could not read, whatever it
    // returned.
    if (file.ReadPastEnd() && EndsAtMarker(format) && !Damaged(QStringLiteral("file ends early"))) {
        m_image = QImage();
        return false;
    }
    return true;
}

bool QtRowDecoder::Decode()
{
    if (!m_image.isNull())
        return true;
    if (DecodeWith(m_first) || (!m_fallback.isEmpty() && !Cancelled() && DecodeWith(m_fallback)))
        return true;
    if (Cancelled())
        SetFailure(DecodeFailure::Cancelled);
    else if (!m_error.IsFailure())
        SetFailure(DecodeFailure::Unreadable, QStringLiteral("cannot decode the picture"));
    return false;
}

int QtRowDecoder::ReadRows(uchar *rgb, int rows)
{
    if (rows > m_height - m_next) {
        SetFailure(DecodeFailure::Unreadable, QStringLiteral("no more rows"));
        return 0;
    }
    if (!Decode())
        return 0;
    if (m_image.size() != QSize(m_width, m_height)) {
        SetFailure(DecodeFailure::Unreadable, QStringLiteral("cannot read the picture's pixels"));
        return 0;
    }
    try {
        if (!RgbRows::Convert(m_image, m_next, rows, rgb, m_options.background)) {
            SetFailure(DecodeFailure::Unreadable, QStringLiteral("cannot read the picture's pixels"));
            return 0;
        }
    } catch (const std::bad_alloc &) {
        SetFailure(DecodeFailure::OutOfMemory);
        return 0;
    }
    m_next += rows;
    if (m_next == m_height)
        m_image = QImage(); // the rows are out: give the memory back at once
    return 1;
}
