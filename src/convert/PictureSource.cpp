#include "PictureSource.h"

#include <QFile>
#include <QImageReader>
#include <QMimeDatabase>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Formats whose rows are copied straight out of the decoded image; all others are converted by
// Qt in strips of this many rows, so no second full-size image is ever made.
constexpr int StripRows = 64;

void PrepareReader(QImageReader &reader)
{
    // No size limit applies; a picture that does not fit in memory fails like an unreadable one.
    reader.setAllocationLimit(0);
    // Pixels are taken as stored: no orientation tag is applied.
    reader.setAutoTransform(false);
    reader.setDecideFormatFromContent(true);
}

// True when the reader can tell the size without decoding; otherwise the picture is decoded.
bool OpensAsPicture(QImageReader &reader, QSize *size)
{
    if (!reader.canRead())
        return false;
    QSize s = reader.size();
    if (!s.isValid()) {
        const QImage image = reader.read();
        if (image.isNull())
            return false;
        s = image.size();
    }
    if (size)
        *size = s;
    return true;
}

QString FormatText(const QString &path)
{
    static const QString imagePrefix = QStringLiteral("image/");
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent);
    return type.isValid() && type.name().startsWith(imagePrefix) ? type.name() : QString();
}

} // namespace

int PictureSource::TestLoad(const QString &path)
{
    QImageReader reader(path);
    PrepareReader(reader);
    return OpensAsPicture(reader, nullptr) ? 1 : 0;
}

int PictureSource::Info(const QString &path, PictureInfo &info)
{
    QImageReader reader(path);
    PrepareReader(reader);
    QSize size;
    if (!OpensAsPicture(reader, &size))
        return 0;
    info.width = static_cast<quint32>(std::max(size.width(), 0));
    info.height = static_cast<quint32>(std::max(size.height(), 0));
    info.formatText = FormatText(path);
    return 1;
}

int PictureSource::Open(const QString &path)
{
    Close();
    QImageReader reader(path);
    PrepareReader(reader);
    try {
        if (!reader.read(&m_image) || m_image.isNull()) {
            Close();
            return 0;
        }
        m_width = m_image.width();
        m_height = m_image.height();
        switch (m_image.format()) {
        case QImage::Format_RGB888:
            break;
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_Grayscale8:
            // One spare byte: 32-bit pixels are stored four bytes at a time.
            m_strip.resize(static_cast<size_t>(m_width) * 3 + 1);
            break;
        default:
            m_strip.resize(static_cast<size_t>(m_width) * 3 * StripRows);
            break;
        }
    } catch (const std::bad_alloc &) {
        Close();
        return 0;
    }
    m_next = 0;
    return 1;
}

const uchar *PictureSource::NextRow()
{
    if (m_image.isNull() || m_next >= m_height)
        return nullptr;
    const int y = m_next++;
    const uchar *src = m_image.constScanLine(y);
    uchar *dst = m_strip.data();
    const int w = m_width;

    switch (m_image.format()) {
    case QImage::Format_RGB888:
        return src;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32: {
        // 0xAARRGGBB words; the colour channels are taken as stored, alpha is dropped. Shifted
        // left by a byte and stored big-endian, a word is R, G, B and a byte that the next
        // pixel overwrites: one store per pixel instead of three.
        const auto *px = reinterpret_cast<const quint32 *>(src);
        for (int x = 0; x < w; ++x, dst += 3)
            qToBigEndian(px[x] << 8, dst);
        return m_strip.data();
    }
    case QImage::Format_Grayscale8:
        for (int x = 0; x < w; ++x) {
            dst[0] = dst[1] = dst[2] = src[x];
            dst += 3;
        }
        return m_strip.data();
    default:
        break;
    }

    // Any other format: let Qt convert a strip of rows at a time, without copying the source.
    if (y < m_stripFirst || y >= m_stripFirst + m_stripRows || m_stripRows == 0) {
        const int rows = std::min(StripRows, m_height - y);
        QImage view(m_image.constScanLine(y), w, rows, m_image.bytesPerLine(), m_image.format());
        view.setColorTable(m_image.colorTable());
        const QImage converted = view.convertToFormat(QImage::Format_RGB888);
        if (converted.isNull())
            return nullptr;
        const size_t rowBytes = static_cast<size_t>(w) * 3;
        for (int r = 0; r < rows; ++r)
            std::memcpy(m_strip.data() + static_cast<size_t>(r) * rowBytes, converted.constScanLine(r),
                        rowBytes);
        m_stripFirst = y;
        m_stripRows = rows;
    }
    return m_strip.data() + static_cast<size_t>(y - m_stripFirst) * static_cast<size_t>(w) * 3;
}

void PictureSource::Close()
{
    m_image = QImage();
    m_strip.clear();
    m_strip.shrink_to_fit();
    m_width = m_height = m_next = 0;
    m_stripFirst = m_stripRows = 0;
}
