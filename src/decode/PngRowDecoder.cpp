#include "PngRowDecoder.h"

#include "AlphaBlend.h"
#include "ExifOrientation.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>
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
    // Text, colour profiles, suggested palettes and calibrations are never used: they are skipped
    // unread, and no other ancillary chunk may make libpng allocate more than a few megabytes (a
    // small file of compressed text chunks could otherwise inflate to gigabytes; libpng allocates
    // a pCAL's or sCAL's declared length, up to 2 GB, before it reads one byte of it).
    static const png_byte skipped[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0pCAL\0sCAL\0";
    png_set_keep_unknown_chunks(s->png, PNG_HANDLE_CHUNK_NEVER, skipped, 7);
    png_set_chunk_malloc_max(s->png, png_alloc_size_t(8) << 20);
    png_read_info(s->png, s->info);
    return true;
}

// What libpng is set to hand out, and what its rows stand for.
struct Layout
{
    int passes = 1;
    int pixelBytes = 3; // 1: a palette index; 3: R, G, B; 4: R, G, B and opacity
    uchar unset[4] = {};
    bool transparentBlack = false;
    uchar palette[256][4] = {}; // R, G, B and opacity of every index
};

// The colour table of an indexed file: the palette's entries with the tRNS opacities; an index
// past the palette stands for entry 0, except that a one-bit file's missing second entry is white.
void FillPalette(png_structp png, png_infop info, int depth, Layout &layout)
{
    png_colorp palette = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &palette, &count);
    png_bytep alpha = nullptr;
    int alphas = 0;
    png_color_16p colour = nullptr;
    if (!png_get_tRNS(png, info, &alpha, &alphas, &colour) || !alpha)
        alphas = 0;
    count = palette ? std::min(count, 256) : 0;
    for (int i = 0; i < 256; ++i) {
        uchar *entry = layout.palette[i];
        if (i < count) {
            entry[0] = palette[i].red;
            entry[1] = palette[i].green;
            entry[2] = palette[i].blue;
            entry[3] = i < alphas ? alpha[i] : 255;
        } else if (depth == 1) {
            const uchar level = i == 0 ? 0 : 255;
            entry[0] = entry[1] = entry[2] = level;
            entry[3] = 255;
        } else {
            std::memcpy(entry, layout.palette[0], 4);
        }
    }
}

bool Configure(PngState *s, Layout &layout)
{
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    png_structp png = s->png;
    png_infop info = s->info;
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    layout.passes = png_set_interlace_handling(png);
    if (type == PNG_COLOR_TYPE_PALETTE) {
        if (depth < 8)
            png_set_packing(png);
        layout.pixelBytes = 1;
        FillPalette(png, info, depth, layout);
        png_read_update_info(png, info);
        return true;
    }
    png_bytep transAlpha = nullptr;
    int numTrans = 0;
    png_color_16p transColor = nullptr;
    bool trns = png_get_tRNS(png, info, &transAlpha, &numTrans, &transColor) && transColor;
    const bool grey = !(type & PNG_COLOR_MASK_COLOR);
    // A grey level past the depth's range matches no pixel.
    if (trns && grey && depth < 16 && transColor->gray >= (1 << depth))
        trns = false;
    if (depth == 16)
        png_set_scale_16(png);
    if (grey && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (trns)
        png_set_tRNS_to_alpha(png);
    if (grey)
        png_set_gray_to_rgb(png);
    layout.pixelBytes = (type & PNG_COLOR_MASK_ALPHA) || trns ? 4 : 3;
    if (grey && depth == 1) {
        // As Qt's one-bit images: unreached pixels are white, transparent when white is.
        layout.unset[0] = layout.unset[1] = layout.unset[2] = 255;
        layout.unset[3] = trns && transColor->gray == 1 ? 0 : 255;
    } else if (grey && depth <= 8 && trns) {
        // As Qt's indexed grey: the tRNS level is transparent black, unreached pixels are level 0.
        layout.transparentBlack = true;
        layout.unset[3] = transColor->gray == 0 ? 0 : 255;
    }
    png_read_update_info(png, info);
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

bool PngRowDecoder::Recognizes(const QByteArray &head)
{
    return head.startsWith("\x89PNG\r\n\x1a\n");
}

void PngRowDecoder::Release()
{
    m_broken = false;
    if (m_state && m_state->png)
        png_destroy_read_struct(&m_state->png, &m_state->info, &m_state->endInfo);
    m_state.reset();
    m_file.close();
    m_row = {};
    m_whole = {};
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
    auto layout = std::make_unique<Layout>();
    if (!Configure(s, *layout)) {
        HeaderFailed();
        Release();
        return 0;
    }
    m_passes = layout->passes;
    m_pixelBytes = layout->pixelBytes;
    std::memcpy(m_unset.data(), layout->unset, m_unset.size());
    m_transparentBlack = layout->transparentBlack && !m_options.background.isValid();
    if (png_get_rowbytes(s->png, s->info) != size_t(m_width) * size_t(m_pixelBytes)) {
        SetFailure(DecodeFailure::Unreadable,
                   QStringLiteral("cannot decode the picture: unexpected row layout"));
        Release();
        return 0;
    }
    if (m_pixelBytes == 1) {
        // Each index's 24-bit colour, laid over the background once here rather than per pixel.
        for (int i = 0; i < 256; ++i) {
            const uchar *entry = layout->palette[i];
            uchar *out = m_palette.data() + i * 3;
            if (m_options.background.isValid())
                AlphaBlend::Rgba(entry, out, 1, m_options.background);
            else
                std::memcpy(out, entry, 3);
        }
    }
    if (m_interlaced && !FitsInBudget(HeldBytes())) {
        Release();
        return 0;
    }
    return 1;
}

qint64 PngRowDecoder::HeldBytes() const
{
    return m_interlaced ? qint64(m_width) * m_height * m_pixelBytes : 0;
}

void PngRowDecoder::ToRgb(const uchar *in, uchar *out) const
{
    switch (m_pixelBytes) {
    case 1:
        for (int x = 0; x < m_width; ++x, out += 3)
            std::memcpy(out, m_palette.data() + in[x] * 3, 3);
        break;
    case 3:
        std::memcpy(out, in, size_t(m_width) * 3);
        break;
    default:
        if (m_options.background.isValid()) {
            AlphaBlend::Rgba(in, out, m_width, m_options.background);
            break;
        }
        for (int x = 0; x < m_width; ++x, in += 4, out += 3) {
            if (m_transparentBlack && in[3] == 0)
                out[0] = out[1] = out[2] = 0;
            else
                std::memcpy(out, in, 3);
        }
        break;
    }
}

bool PngRowDecoder::DecodeWhole()
{
    // Every pass adds pixels to rows of earlier passes, so all rows stay until the last one.
    const size_t pixels = size_t(m_width) * size_t(m_height);
    const size_t pixelBytes = size_t(m_pixelBytes);
    try {
        m_whole.resize(pixels * pixelBytes);
    } catch (const std::bad_alloc &) {
        SetFailure(DecodeFailure::OutOfMemory);
        return false;
    }
    for (size_t i = 0; i < pixels; ++i)
        std::memcpy(m_whole.data() + i * pixelBytes, m_unset.data(), pixelBytes);
    PngState *s = m_state.get();
    const size_t rowBytes = size_t(m_width) * pixelBytes;
    for (int pass = 0; pass < m_passes; ++pass) {
        for (int y = 0; y < m_height; ++y) {
            if (Cancelled()) {
                SetFailure(DecodeFailure::Cancelled);
                return false;
            }
            if (!ReadRow(s, m_whole.data() + size_t(y) * rowBytes)) {
                // Kept damaged: the passes so far, the rest as not reached.
                if (!DataDamaged())
                    return false;
                m_broken = true;
                pass = m_passes;
                break;
            }
        }
    }
    return m_broken || ReadEnd(s) || DataDamaged();
}

int PngRowDecoder::ReadRows(uchar *rgb, int rows)
{
    if (rows > m_height - m_next || (!m_state && m_whole.empty())) {
        SetFailure(DecodeFailure::Unreadable, QStringLiteral("cannot read the picture's pixels"));
        return 0;
    }
    const size_t rowBytes = static_cast<size_t>(m_width) * 3;
    if (m_interlaced) {
        if (m_whole.empty() && !DecodeWhole()) {
            Release();
            return 0;
        }
        const size_t wholeRow = size_t(m_width) * size_t(m_pixelBytes);
        for (int r = 0; r < rows; ++r)
            ToRgb(m_whole.data() + size_t(m_next + r) * wholeRow, rgb + size_t(r) * rowBytes);
        m_next += rows;
        if (m_next == m_height)
            Release();
        return 1;
    }
    PngState *s = m_state.get();
    // Rows of R, G, B are written in place; the others go through one row of their own.
    const bool direct = m_pixelBytes == 3;
    if (!direct && m_row.empty()) {
        try {
            m_row.resize(size_t(m_width) * size_t(m_pixelBytes));
        } catch (const std::bad_alloc &) {
            SetFailure(DecodeFailure::OutOfMemory);
            Release();
            return 0;
        }
    }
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
        uchar *out = rgb + size_t(r) * rowBytes;
        if (!ReadRow(s, direct ? out : m_row.data())) {
            if (!DataDamaged()) {
                Release();
                return 0;
            }
            m_broken = true;
            brokenFrom = r;
            continue;
        }
        if (!direct)
            ToRgb(m_row.data(), out);
    }
    if (brokenFrom < rows)
        std::memset(rgb + size_t(brokenFrom) * rowBytes, 0, size_t(rows - brokenFrom) * rowBytes);
    m_next += rows;
    if (m_next == m_height) {
        // An error in the rest of the file fails the picture.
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
