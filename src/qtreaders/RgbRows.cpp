#include "RgbRows.h"

#include "AlphaBlend.h"

#include <QtEndian>
#include <cstring>

namespace {

// The rows as 32-bit ARGB (not premultiplied) laid over background.
bool Composite(const QImage &image, int first, int count, uchar *rgb, const BackgroundColour &background)
{
    const int w = image.width();
    const size_t rowBytes = static_cast<size_t>(w) * 3;
    QImage view(image.constScanLine(first), w, count, image.bytesPerLine(), image.format());
    view.setColorTable(image.colorTable());
    const QImage argb = view.convertToFormat(QImage::Format_ARGB32);
    if (argb.isNull())
        return false;
    const int under[3] = {background.red(), background.green(), background.blue()};
    for (int r = 0; r < count; ++r) {
        const auto *px = reinterpret_cast<const QRgb *>(argb.constScanLine(r));
        uchar *dst = rgb + r * rowBytes;
        for (int x = 0; x < w; ++x, dst += 3) {
            const int a = qAlpha(px[x]);
            const int over[3] = {qRed(px[x]), qGreen(px[x]), qBlue(px[x])};
            for (int c = 0; c < 3; ++c)
                dst[c] = AlphaBlend::Over(over[c], a, under[c]);
        }
    }
    return true;
}

} // namespace

bool RgbRows::Convert(const QImage &image, int first, int count, uchar *rgb,
                      const BackgroundColour &background)
{
    if (background.isValid() && image.hasAlphaChannel())
        return Composite(image, first, count, rgb, background);
    const int w = image.width();
    const size_t rowBytes = static_cast<size_t>(w) * 3;
    switch (image.format()) {
    case QImage::Format_RGB888:
        for (int r = 0; r < count; ++r)
            std::memcpy(rgb + r * rowBytes, image.constScanLine(first + r), rowBytes);
        return true;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        for (int r = 0; r < count; ++r) {
            // 0xAARRGGBB words; shifted left by a byte and stored big-endian, a word is R, G, B
            // and a byte that the next pixel overwrites: one store per pixel instead of three.
            // The last pixel goes byte by byte so nothing is written past the row.
            const auto *px = reinterpret_cast<const quint32 *>(image.constScanLine(first + r));
            uchar *dst = rgb + r * rowBytes;
            int x = 0;
            for (; x + 1 < w; ++x, dst += 3)
                qToBigEndian(px[x] << 8, dst);
            if (x < w) {
                dst[0] = static_cast<uchar>(px[x] >> 16);
                dst[1] = static_cast<uchar>(px[x] >> 8);
                dst[2] = static_cast<uchar>(px[x]);
            }
        }
        return true;
    case QImage::Format_Grayscale8:
        for (int r = 0; r < count; ++r) {
            const uchar *src = image.constScanLine(first + r);
            uchar *dst = rgb + r * rowBytes;
            for (int x = 0; x < w; ++x, dst += 3)
                dst[0] = dst[1] = dst[2] = src[x];
        }
        return true;
    default:
        break;
    }
    // Any other format: let Qt convert a view of these rows, without copying the source.
    QImage view(image.constScanLine(first), w, count, image.bytesPerLine(), image.format());
    view.setColorTable(image.colorTable());
    const QImage converted = view.convertToFormat(QImage::Format_RGB888);
    if (converted.isNull())
        return false;
    for (int r = 0; r < count; ++r)
        std::memcpy(rgb + r * rowBytes, converted.constScanLine(r), rowBytes);
    return true;
}
