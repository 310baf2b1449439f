#include "TiffRowDecoder.h"

#include "AlphaBlend.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <tiffio.h>

struct TiffState
{
    TIFF *tiff = nullptr;
    TIFFRGBAImage image{};
    bool begun = false;
    QFile *file = nullptr;
    const std::atomic_bool *cancel = nullptr;
    const std::atomic_bool *stop = nullptr;
    char message[256] = {};
};

namespace {

bool Interrupted(const TiffState *s)
{
    return (s->cancel && s->cancel->load(std::memory_order_relaxed)) ||
           (s->stop && s->stop->load(std::memory_order_relaxed));
}

// Errors of this file are kept for the message (the first one says most); warnings (unknown
// tags and the like) lose no pixel and are not printed.
int OnError(TIFF *, void *data, const char *, const char *format, va_list args)
{
    auto *s = static_cast<TiffState *>(data);
    if (s->message[0] == '\0')
        std::vsnprintf(s->message, sizeof s->message, format, args);
    return 1;
}

int OnWarning(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

tmsize_t Read(thandle_t handle, void *data, tmsize_t size)
{
    auto *s = static_cast<TiffState *>(handle);
    if (Interrupted(s))
        return -1;
    return s->file->read(static_cast<char *>(data), size);
}

tmsize_t Write(thandle_t, void *, tmsize_t)
{
    return -1;
}

toff_t Seek(thandle_t handle, toff_t offset, int whence)
{
    QFile *file = static_cast<TiffState *>(handle)->file;
    qint64 to = qint64(offset);
    if (whence == SEEK_CUR)
        to += file->pos();
    else if (whence == SEEK_END)
        to += file->size();
    if (to < 0 || !file->seek(to))
        return toff_t(-1);
    return toff_t(to);
}

int Close(thandle_t)
{
    return 0;
}

toff_t Size(thandle_t handle)
{
    return toff_t(static_cast<TiffState *>(handle)->file->size());
}

int Map(thandle_t, tdata_t *, toff_t *)
{
    return 0;
}

void Unmap(thandle_t, tdata_t, toff_t)
{
}

// The most libtiff may take in one allocation: no strip or tile of a sound file comes near it.
constexpr tmsize_t MaxSingleAllocation = tmsize_t(256) << 20;

} // namespace

TiffRowDecoder::TiffRowDecoder() = default;

TiffRowDecoder::~TiffRowDecoder()
{
    Release();
}

bool TiffRowDecoder::Recognizes(const QByteArray &head)
{
    return head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)) ||
           head.startsWith(QByteArray("II+\0", 4)) || head.startsWith(QByteArray("MM\0+", 4));
}

void TiffRowDecoder::Release()
{
    if (m_state) {
        if (m_state->begun)
            TIFFRGBAImageEnd(&m_state->image);
        if (m_state->tiff)
            TIFFClose(m_state->tiff);
    }
    m_state.reset();
    m_file.close();
    m_band = {};
    m_bandFirst = -1;
}

int TiffRowDecoder::Open(const QString &path)
{
    Release();
    m_next = 0;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly)) {
        SetFailure(DecodeFailure::Unreadable, QStringLiteral("cannot open the picture"));
        return 0;
    }
    m_state = std::make_unique<TiffState>();
    TiffState *s = m_state.get();
    s->file = &m_file;
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (!options) {
        SetFailure(DecodeFailure::OutOfMemory);
        Release();
        return 0;
    }
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, MaxSingleAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, s);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, s);
    // "m": no memory mapping, every read goes through the file above.
    s->tiff = TIFFClientOpenExt("picture", "rm", s, Read, Write, Seek, Close, Size, Map, Unmap, options);
    TIFFOpenOptionsFree(options);
    char reason[1024] = {};
    if (s->tiff) {
        // Unassociated alpha would be multiplied into the colours; Qt's reader keeps the colours
        // as stored, and the alpha is dropped anyway. Over a background the product is wanted: the
        // background's share is added to it.
        uint16_t count = 0;
        uint16_t *kinds = nullptr;
        if (!m_options.background.isValid() && TIFFGetField(s->tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds) &&
            count > 0) {
            std::vector<uint16_t> plain(kinds, kinds + count);
            for (uint16_t &kind : plain) {
                if (kind == EXTRASAMPLE_UNASSALPHA)
                    kind = EXTRASAMPLE_UNSPECIFIED;
            }
            TIFFSetField(s->tiff, TIFFTAG_EXTRASAMPLES, count, plain.data());
        }
    }
    if (!s->tiff || !TIFFRGBAImageOK(s->tiff, reason) || !TIFFRGBAImageBegin(&s->image, s->tiff, 1, reason)) {
        const char *why = reason[0] ? reason : s->message;
        SetFailure(DecodeFailure::Unreadable,
                   QStringLiteral("cannot decode the picture: ") + QString::fromLatin1(why));
        Release();
        return 0;
    }
    s->begun = true;
    // Rows as stored: the orientation tag is handed on (the caller turns the rows upright), as
    // libtiff would only flip, never turn, them.
    s->image.req_orientation = s->image.orientation;
    m_orientation = s->image.orientation >= 1 && s->image.orientation <= 8 ? int(s->image.orientation) : 1;
    if (s->image.Bitdepth16To8) {
        // 16-bit samples to 8 as Qt rounds them: v / 257 to the nearest.
        for (int v = 0; v < 65536; ++v)
            s->image.Bitdepth16To8[v] = uint8_t((v + 128 - ((v + 128) >> 8)) >> 8);
    }
    if (s->image.width == 0 || s->image.height == 0 || s->image.width > 0x7fffffff / 4 ||
        s->image.height > 0x7fffffff) {
        SetFailure(DecodeFailure::Unreadable, QStringLiteral("cannot decode the picture: bad size"));
        Release();
        return 0;
    }
    if (!SetSize(s->image.width, s->image.height)) {
        Release();
        return 0;
    }
    // libtiff decodes a whole strip or tile for any of its rows: one read takes them all.
    uint32_t rows = 0;
    if (TIFFIsTiled(s->tiff))
        TIFFGetField(s->tiff, TIFFTAG_TILELENGTH, &rows);
    else
        TIFFGetFieldDefaulted(s->tiff, TIFFTAG_ROWSPERSTRIP, &rows);
    m_bandRows = int(std::clamp<uint32_t>(rows, 1, uint32_t(m_height)));
    // The band and libtiff's own copy of the strip.
    if (!FitsInBudget(qint64(m_width) * m_bandRows * 4 * 2)) {
        Release();
        return 0;
    }
    return 1;
}

bool TiffRowDecoder::ReadBand(int first)
{
    TiffState *s = m_state.get();
    const int rows = std::min(m_bandRows, m_height - first);
    const size_t pixels = size_t(m_width) * size_t(rows);
    try {
        m_band.assign(pixels, quint32(m_options.bufferFill) * 0x01010101u);
    } catch (const std::bad_alloc &) {
        SetFailure(DecodeFailure::OutOfMemory);
        return false;
    }
    m_bandFirst = first;
    s->cancel = m_options.cancel;
    s->stop = m_stop;
    s->message[0] = '\0';
    s->image.row_offset = first;
    s->image.col_offset = 0;
    if (TIFFRGBAImageGet(&s->image, reinterpret_cast<uint32_t *>(m_band.data()), uint32_t(m_width),
                         uint32_t(rows)))
        return true;
    if (Cancelled()) {
        SetFailure(DecodeFailure::Cancelled);
        return false;
    }
    const QString why = s->message[0] ? QString::fromLatin1(s->message) : QStringLiteral("cannot read rows");
    if (!Damaged(why))
        return false;
    // What could not be read is black.
    std::fill(m_band.begin(), m_band.end(), 0u);
    return true;
}

int TiffRowDecoder::ReadRows(uchar *rgb, int rows)
{
    if (!m_state || rows > m_height - m_next) {
        SetFailure(DecodeFailure::Unreadable, QStringLiteral("cannot read the picture's pixels"));
        return 0;
    }
    const bool over = m_options.background.isValid() && m_state->image.alpha != 0;
    const int under[3] = {m_options.background.red(), m_options.background.green(),
                          m_options.background.blue()};
    for (int r = 0; r < rows; ++r, ++m_next) {
        if (m_bandFirst < 0 || m_next >= m_bandFirst + m_bandRows) {
            if (Cancelled()) {
                SetFailure(DecodeFailure::Cancelled);
                Release();
                return 0;
            }
            if (!ReadBand(m_next)) {
                Release();
                return 0;
            }
        }
        const quint32 *in = m_band.data() + size_t(m_next - m_bandFirst) * size_t(m_width);
        uchar *out = rgb + size_t(r) * size_t(m_width) * 3;
        if (over) {
            // The colours come multiplied by their opacity: the background shows through the rest.
            for (int x = 0; x < m_width; ++x, out += 3) {
                const int a = int(TIFFGetA(in[x]));
                out[0] = AlphaBlend::OverPremultiplied(int(TIFFGetR(in[x])), a, under[0]);
                out[1] = AlphaBlend::OverPremultiplied(int(TIFFGetG(in[x])), a, under[1]);
                out[2] = AlphaBlend::OverPremultiplied(int(TIFFGetB(in[x])), a, under[2]);
            }
            continue;
        }
        for (int x = 0; x < m_width; ++x, out += 3) {
            out[0] = uchar(TIFFGetR(in[x]));
            out[1] = uchar(TIFFGetG(in[x]));
            out[2] = uchar(TIFFGetB(in[x]));
        }
    }
    if (m_next == m_height)
        Release();
    return 1;
}
