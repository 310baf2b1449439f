#include "PngRowDecoder.h"

#include "ExifOrientation.h"

#include "RgbRows.h"

#include <QtEndian>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <png.h>

// libpng reports errors by jumping back to the setjmp of the call in progress. Every call into
// the library is therefore made from a small function that holds no object with a destructor,
// so the jump skips no clean-up.
struct PngState
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop endInfo = nullptr;
    QFile *file = nullptr;
    bool ending = false;
    bool cut = false;         // the file ended before the data did
    bool outOfMemory = false; // an allocation of libpng's failed
    char message[256] = {};
};

namespace {

extern "C" void PngError(png_structp png, png_const_charp message)
{
    auto *state = static_cast<PngState *>(png_get_error_ptr(png));
    std::strncpy(state->message, message ? message : "error", sizeof state->message - 1);
    png_longjmp(png, 1);
}

extern "C" void PngWarning(png_structp, png_const_charp)
{
}

// libpng reports failures as text only; its allocations come through here so that running out of
// memory is known as such.
extern "C" png_voidp PngAllocate(png_structp png, png_alloc_size_t size)
{
    void *memory = std::malloc(size);
    if (!memory)
        static_cast<PngState *>(png_get_mem_ptr(png))->outOfMemory = true;
    return memory;
}

extern "C" void PngFree(png_structp, png_voidp memory)
{
    std::free(memory);
}

extern "C" void PngRead(png_structp png, png_bytep data, size_t length)
{
    auto *state = static_cast<PngState *>(png_get_io_ptr(png));
    QFile *file = state->file;
    if (state->ending && file->size() - file->pos() < 4 && length == 4) {
        // Qt's reader accepts files that lack the final checksum: supply the end chunk's.
        static const uchar endCrc[4] = {0xae, 0x42, 0x60, 0x82};
        std::memcpy(data, endCrc, 4);
        file->seek(file->size());
        return;
    }
    while (length > 0) {
        const qint64 n = file->read(reinterpret_cast<char *>(data), static_cast<qint64>(length));
        if (n <= 0) {
            state->cut = true;
            png_error(png, "Read Error");
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
}

bool ReadInfo(PngState *s)
{
    if (setjmp(png_jmpbuf(s->png)))
        return false;
#if defined(PNG_SET_OPTION_SUPPORTED) && defined(PNG_MAXIMUM_INFLATE_WINDOW)
    // As Qt's reader: accept streams whose window is declared too small.
    png_set_option(s->png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
#endif
    png_set_read_fn(s->png, s, PngRead);
    // Text, colour profiles and suggested palettes are never used: they are skipped unread, and
    // no other ancillary chunk may make libpng allocate more than a few megabytes (a small file
    // of compressed text chunks could otherwise inflate to gigabytes).
    static const png_byte skipped[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0";
    png_set_keep_unknown_chunks(s->png, PNG_HANDLE_CHUNK_NEVER, skipped, 5);
    png_set_chunk_malloc_max(s->png, png_alloc_size_t(8) << 20);
    png_read_info(s->png, s->info);
    return true;
}

// The transformations Qt's PNG reader sets for each kind of file, and the image format it reads
// into. The colour table is filled for the indexed formats.
struct Layout
{
    QImage::Format format = QImage::Format_Invalid;
    bool direct = false;
    int passes = 1;
};

bool Configure(PngState *s, Layout &layout, QList<QRgb> &colors)
{
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    png_structp png = s->png;
    png_infop info = s->info;
    png_uint_32 width = 0, height = 0;
    int depth = 0, type = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &type, nullptr, nullptr, nullptr);
    png_bytep transAlpha = nullptr;
    png_color_16p transColor = nullptr;
    int numTrans = 0;
    png_colorp palette = nullptr;
    int numPalette = 0;
    const bool littleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    layout.passes = png_set_interlace_handling(png);

    if (type == PNG_COLOR_TYPE_GRAY) {
        if (depth == 1 && png_get_channels(png, info) == 1) {
            png_set_invert_mono(png);
            png_read_update_info(png, info);
            layout.format = QImage::Format_Mono;
            colors = {qRgb(255, 255, 255), qRgb(0, 0, 0)};
            if (png_get_tRNS(png, info, &transAlpha, &numTrans, &transColor) && transColor) {
                if (transColor->gray == 0)
                    colors[1] = qRgba(0, 0, 0, 0);
                else if (transColor->gray == 1)
                    colors[0] = qRgba(255, 255, 255, 0);
            }
        } else if (depth == 16 && png_get_channels(png, info) == 1 &&
                   !png_get_valid(png, info, PNG_INFO_tRNS)) {
            layout.format = QImage::Format_Grayscale16;
            png_read_update_info(png, info);
            if (littleEndian)
                png_set_swap(png);
        } else if (depth == 16) {
            const bool mask = png_get_valid(png, info, PNG_INFO_tRNS);
            if (!mask)
                png_set_filler(png, 0xffff, PNG_FILLER_AFTER);
            else
                png_set_expand(png);
            png_set_gray_to_rgb(png);
            layout.format = mask ? QImage::Format_RGBA64 : QImage::Format_RGBX64;
            png_read_update_info(png, info);
            if (littleEndian)
                png_set_swap(png);
        } else if (depth == 8 && !png_get_valid(png, info, PNG_INFO_tRNS)) {
            png_set_expand(png);
            layout.format = QImage::Format_Grayscale8;
            png_read_update_info(png, info);
        } else {
            if (depth < 8)
                png_set_packing(png);
            const int count = depth < 8 ? 1 << depth : 256;
            png_read_update_info(png, info);
            layout.format = QImage::Format_Indexed8;
            colors.resize(count);
            for (int i = 0; i < count; ++i) {
                const int c = i * 255 / (count - 1);
                colors[i] = qRgba(c, c, c, 0xff);
            }
            if (png_get_tRNS(png, info, &transAlpha, &numTrans, &transColor) && transColor &&
                transColor->gray < count)
                colors[transColor->gray] = 0;
        }
    } else if (type == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(png, info, &palette, &numPalette) &&
               numPalette <= 256) {
        if (depth != 1)
            png_set_packing(png);
        png_read_update_info(png, info);
        png_get_IHDR(png, info, &width, &height, &depth, &type, nullptr, nullptr, nullptr);
        layout.format = depth == 1 ? QImage::Format_Mono : QImage::Format_Indexed8;
        png_get_PLTE(png, info, &palette, &numPalette);
        // A one-bit image has two entries whatever the palette holds, black and white until the
        // palette replaces them (a new one-bit QImage's table); an 8-bit one has the palette's.
        if (layout.format == QImage::Format_Mono)
            colors = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
        else
            colors.fill(0, numPalette);
        int i = 0;
        if (png_get_tRNS(png, info, &transAlpha, &numTrans, &transColor) && transAlpha) {
            for (; i < numTrans; ++i) {
                if (i < colors.size())
                    colors[i] = qRgba(palette[i].red, palette[i].green, palette[i].blue, transAlpha[i]);
            }
        }
        for (; i < numPalette; ++i) {
            if (i < colors.size())
                colors[i] = qRgba(palette[i].red, palette[i].green, palette[i].blue, 0xff);
        }
    } else if (depth == 16 && !(type & PNG_COLOR_MASK_PALETTE)) {
        layout.format = QImage::Format_RGBA64;
        if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS)) {
            png_set_filler(png, 0xffff, PNG_FILLER_AFTER);
            layout.format = QImage::Format_RGBX64;
        } else if (!(type & PNG_COLOR_MASK_ALPHA)) {
            // 16-bit colour with a tRNS colour. Qt 6.4's reader asks for 64-bit pixels here but
            // lets libpng write 48-bit ones, leaving the rows' ends unset; the tRNS colour turned
            // into alpha gives the 64-bit pixels that format means.
            png_set_tRNS_to_alpha(png);
        }
        if (!(type & PNG_COLOR_MASK_COLOR))
            png_set_gray_to_rgb(png);
        png_read_update_info(png, info);
        if (littleEndian)
            png_set_swap(png);
    } else if (type == PNG_COLOR_TYPE_RGB && depth == 8 && !png_get_valid(png, info, PNG_INFO_tRNS)) {
        // Qt reads this into 32-bit RGB with the colour bytes as stored; they are the 24-bit row.
        layout.format = QImage::Format_RGB888;
        layout.direct = true;
        png_read_update_info(png, info);
    } else {
        // 8-bit colour with alpha or tRNS, grey with alpha: 32-bit ARGB in Qt's byte order.
        if (depth == 16)
            png_set_strip_16(png);
        png_set_expand(png);
        if (type == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        layout.format = QImage::Format_ARGB32;
        if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS)) {
            png_set_filler(png, 0xff, littleEndian ? PNG_FILLER_AFTER : PNG_FILLER_BEFORE);
            layout.format = QImage::Format_RGB32;
        }
        if (!littleEndian)
            png_set_swap_alpha(png);
        else
            png_set_bgr(png);
        png_read_update_info(png, info);
    }
    if (type == PNG_COLOR_TYPE_PALETTE && littleEndian)
        png_set_bgr(png);
    return true;
}

bool ReadRow(PngState *s, png_bytep row)
{
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    png_read_row(s->png, row, nullptr);
    return true;
}

bool ReadEnd(PngState *s)
{
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    s->ending = true;
    png_read_end(s->png, s->endInfo);
    return true;
}

} // namespace

PngRowDecoder::PngRowDecoder() = default;

PngRowDecoder::~PngRowDecoder()
{
    Release();
}

void PngRowDecoder::Release()
{
    m_broken = false;
    if (m_state && m_state->png)
        png_destroy_read_struct(&m_state->png, &m_state->info, &m_state->endInfo);
    m_state.reset();
    m_file.close();
    m_strip = QImage();
    m_whole = QImage();
}

int PngRowDecoder::Open(const QString &path)
{
    Release();
    m_interlaced = false;
    m_next = 0;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly)) {
        SetFailure(DecodeFailure::Unreadable, QStringLiteral("cannot open the picture"));
        return 0;
    }
    m_state = std::make_unique<PngState>();
    PngState *s = m_state.get();
    s->file = &m_file;
    s->png =
        png_create_read_struct_2(PNG_LIBPNG_VER_STRING, s, PngError, PngWarning, s, PngAllocate, PngFree);
    if (s->png) {
        s->info = png_create_info_struct(s->png);
        s->endInfo = png_create_info_struct(s->png);
    }
    if (!s->png || !s->info || !s->endInfo) {
        SetFailure(DecodeFailure::OutOfMemory);
        Release();
        return 0;
    }
    if (!ReadInfo(s)) {
        HeaderFailed();
        Release();
        return 0;
    }
    png_uint_32 width = 0, height = 0;
    int depth = 0, type = 0, interlace = 0;
    png_get_IHDR(s->png, s->info, &width, &height, &depth, &type, &interlace, nullptr, nullptr);
    if (width == 0 || height == 0 || width > 0x7fffffff / 8 || height > 0x7fffffff) {
        SetFailure(DecodeFailure::Unreadable, QStringLiteral("cannot decode the picture: bad size"));
        Release();
        return 0;
    }
    if (!SetSize(width, height)) {
        Release();
        return 0;
    }
    m_interlaced = interlace != PNG_INTERLACE_NONE;
    // Only an eXIf chunk before the image data is known before the rows are handed out.
    m_orientation = 1;
    png_uint_32 exifSize = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(s->png, s->info, &exifSize, &exif) && exif && exifSize < 0x7fffffff)
        m_orientation =
            ExifOrientation::Parse(QByteArray(reinterpret_cast<const char *>(exif), int(exifSize)));
    Layout layout;
    m_colors.clear();
    if (!Configure(s, layout, m_colors)) {
        HeaderFailed();
        Release();
        return 0;
    }
    m_passes = layout.passes;
    if (m_interlaced) {
        const qint64 bytesPerPixel =
            std::max<qint64>(QImage::toPixelFormat(layout.format).bitsPerPixel() / 8, 1);
        if (!FitsInBudget(qint64(m_width) * m_height * bytesPerPixel)) {
            Release();
            return 0;
        }
    }
    m_format = layout.format;
    m_direct = layout.direct;
    m_checkIndexes = type == PNG_COLOR_TYPE_PALETTE && m_format == QImage::Format_Indexed8;
    return 1;
}

qint64 PngRowDecoder::HeldBytes() const
{
    if (!m_interlaced)
        return 0;
    return qint64(m_width) * m_height *
           std::max<qint64>(QImage::toPixelFormat(m_format).bitsPerPixel() / 8, 1);
}

bool PngRowDecoder::DecodeWhole()
{
    // Every pass adds pixels to rows of earlier passes, so all rows stay until the last one.
    m_whole = QImage(m_width, m_height, m_format);
    if (m_whole.isNull()) {
        SetFailure(DecodeFailure::OutOfMemory);
        return false;
    }
    m_whole.fill(0);
    m_whole.setColorTable(m_colors);
    PngState *s = m_state.get();
    for (int pass = 0; pass < m_passes; ++pass) {
        for (int y = 0; y < m_height; ++y) {
            if (Cancelled()) {
                SetFailure(DecodeFailure::Cancelled);
                return false;
            }
            if (!ReadRow(s, m_whole.scanLine(y))) {
                // Kept damaged: the passes so far, the rest black.
                if (!DataDamaged())
                    return false;
                m_broken = true;
                pass = m_passes;
                break;
            }
        }
    }
    if (!m_broken && !ReadEnd(s) && !DataDamaged())
        return false;
    if (m_checkIndexes) {
        const int count = static_cast<int>(m_colors.size());
        for (int y = 0; y < m_height; ++y) {
            uchar *p = m_whole.scanLine(y);
            for (int x = 0; x < m_width; ++x) {
                if (p[x] >= count)
                    p[x] = 0;
            }
        }
    }
    return true;
}

int PngRowDecoder::ReadRows(uchar *rgb, int rows)
{
    if (rows > m_height - m_next || (!m_state && m_whole.isNull())) {
        SetFailure(DecodeFailure::Unreadable, QStringLiteral("cannot read the picture's pixels"));
        return 0;
    }
    if (m_interlaced) {
        if (m_whole.isNull() && !DecodeWhole()) {
            Release();
            return 0;
        }
        if (!RgbRows::Convert(m_whole, m_next, rows, rgb, m_options.background)) {
            SetFailure(DecodeFailure::Unreadable, QStringLiteral("cannot read the picture's pixels"));
            Release();
            return 0;
        }
        m_next += rows;
        if (m_next == m_height)
            Release();
        return 1;
    }
    PngState *s = m_state.get();
    if (!m_direct && m_strip.height() < rows) {
        m_strip = QImage(m_width, rows, m_format);
        if (m_strip.isNull()) {
            SetFailure(DecodeFailure::OutOfMemory);
            Release();
            return 0;
        }
        m_strip.setColorTable(m_colors);
    }
    const size_t rowBytes = static_cast<size_t>(m_width) * 3;
    int brokenFrom = rows; // rows from here on are black: the data ended or broke before them
    for (int r = 0; r < rows; ++r) {
        if (Cancelled()) {
            SetFailure(DecodeFailure::Cancelled);
            Release();
            return 0;
        }
        if (m_broken) {
            brokenFrom = std::min(brokenFrom, r);
            continue;
        }
        if (!ReadRow(s, m_direct ? rgb + r * rowBytes : m_strip.scanLine(r))) {
            if (!DataDamaged()) {
                Release();
                return 0;
            }
            m_broken = true;
            brokenFrom = r;
            continue;
        }
        if (m_checkIndexes) {
            // As Qt's reader: an index past the palette's end stands for entry 0.
            uchar *p = m_strip.scanLine(r);
            const int count = static_cast<int>(m_colors.size());
            for (int x = 0; x < m_width; ++x) {
                if (p[x] >= count)
                    p[x] = 0;
            }
        }
    }
    if (!m_direct && !RgbRows::Convert(m_strip, 0, rows, rgb, m_options.background)) {
        SetFailure(DecodeFailure::Unreadable, QStringLiteral("cannot read the picture's pixels"));
        Release();
        return 0;
    }
    if (brokenFrom < rows)
        std::memset(rgb + size_t(brokenFrom) * rowBytes, 0, size_t(rows - brokenFrom) * rowBytes);
    m_next += rows;
    if (m_next == m_height) {
        // Like Qt's reader, an error in the rest of the file fails the picture.
        const bool ended = m_broken || ReadEnd(s) || DataDamaged();
        Release();
        return ended ? 1 : 0;
    }
    return 1;
}

void PngRowDecoder::HeaderFailed()
{
    const PngState *s = m_state.get();
    if (s->outOfMemory)
        SetFailure(DecodeFailure::OutOfMemory);
    else
        SetFailure(DecodeFailure::Unreadable,
                   QStringLiteral("cannot decode the picture: ") + QString::fromLatin1(s->message));
}

bool PngRowDecoder::DataDamaged()
{
    const PngState *s = m_state.get();
    if (s->outOfMemory) {
        SetFailure(DecodeFailure::OutOfMemory);
        return false;
    }
    return Damaged(s->cut ? QStringLiteral("file ends early") : QString::fromLatin1(s->message));
}
