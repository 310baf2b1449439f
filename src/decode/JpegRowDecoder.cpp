#include "JpegRowDecoder.h"

#include "ExifOrientation.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
// After jpeglib.h, which it needs: the message codes.
#include <jerror.h>

// libjpeg reports errors through error_exit, which must not return: it jumps back to the setjmp
// of the call in progress. Every call into the library is therefore made from a small function
// that holds no object with a destructor, so the jump skips no clean-up.
struct JpegState
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    jpeg_source_mgr source{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    const std::atomic_bool *cancel = nullptr;
    const std::atomic_bool *stop = nullptr;
    char message[JMSG_LENGTH_MAX] = {};
    char damage[JMSG_LENGTH_MAX] = {}; // the first warning that lost pixels, empty while none did
    QFile *file = nullptr;
    JOCTET buffer[64 * 1024] = {};
    bool created = false;
    // The first Exif APP1 segment's data (a segment holds at most 65,533 bytes); every other APP1
    // segment is skipped unread.
    char exif[65536] = {};
    int exifBytes = -1; // -1 while none was found
};

namespace {

JpegState *StateOf(j_common_ptr info)
{
    return reinterpret_cast<JpegState *>(info->client_data);
}

extern "C" void ErrorExit(j_common_ptr info)
{
    JpegState *state = StateOf(info);
    (*info->err->format_message)(info, state->message);
    std::longjmp(state->jump, 1);
}

extern "C" void OutputMessage(j_common_ptr)
{
}

// Warnings are not printed. Those that mean lost pixels (data cut short or corrupt) are kept as
// damage; the others (extraneous bytes between markers, odd but readable headers) lose nothing.
extern "C" void EmitMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    JpegState *state = StateOf(info);
    switch (info->err->msg_code) {
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_JPEG_EOF:
        if (state->damage[0] == '\0')
            (*info->err->format_message)(info, state->damage);
        break;
    default:
        break;
    }
}

// Called now and then while libjpeg works, also while it reads all scans of a progressive file
// before the first row: a cancelled conversion leaves as from an error.
extern "C" void ProgressMonitor(j_common_ptr info)
{
    JpegState *state = StateOf(info);
    if ((state->cancel && state->cancel->load(std::memory_order_relaxed)) ||
        (state->stop && state->stop->load(std::memory_order_relaxed))) {
        std::strncpy(state->message, "cancelled", sizeof state->message - 1);
        std::longjmp(state->jump, 1);
    }
}

extern "C" void InitSource(j_decompress_ptr)
{
}

extern "C" boolean FillInputBuffer(j_decompress_ptr info)
{
    JpegState *state = StateOf(reinterpret_cast<j_common_ptr>(info));
    const qint64 n = state->file->read(reinterpret_cast<char *>(state->buffer), sizeof state->buffer);
    state->source.next_input_byte = state->buffer;
    if (n <= 0) {
        // The data ends early: an end-of-image marker, as Qt's reader inserts, so the rest of the
        // picture decodes as grey instead of failing; the picture is damaged.
        if (state->damage[0] == '\0')
            std::strncpy(state->damage, "file ends early", sizeof state->damage - 1);
        state->buffer[0] = 0xFF;
        state->buffer[1] = JPEG_EOI;
        state->source.bytes_in_buffer = 2;
    } else {
        state->source.bytes_in_buffer = static_cast<size_t>(n);
    }
    return TRUE;
}

extern "C" void SkipInputData(j_decompress_ptr info, long count)
{
    JpegState *state = StateOf(reinterpret_cast<j_common_ptr>(info));
    while (count > static_cast<long>(state->source.bytes_in_buffer)) {
        count -= static_cast<long>(state->source.bytes_in_buffer);
        FillInputBuffer(info);
    }
    if (count > 0) {
        state->source.next_input_byte += count;
        state->source.bytes_in_buffer -= static_cast<size_t>(count);
    }
}

extern "C" void TermSource(j_decompress_ptr)
{
}

// The source never suspends: at the end of the data it hands out an end-of-image marker.
int NextByte(j_decompress_ptr info)
{
    jpeg_source_mgr *source = info->src;
    if (source->bytes_in_buffer == 0)
        (*source->fill_input_buffer)(info);
    --source->bytes_in_buffer;
    return *source->next_input_byte++;
}

// APP1 segments, read instead of saved: libjpeg's saved-marker list is walked to its end for each
// new segment, so a file of many segments took time quadratic in their number. Only the first
// Exif segment is kept (the orientation is all that is wanted of it); the rest are skipped.
extern "C" boolean ReadApp1(j_decompress_ptr info)
{
    JpegState *state = StateOf(reinterpret_cast<j_common_ptr>(info));
    int length = NextByte(info) << 8;
    length += NextByte(info);
    length -= 2;
    if (length <= 0)
        return TRUE;
    static constexpr char ExifPrefix[] = {'E', 'x', 'i', 'f', 0, 0};
    if (state->exifBytes < 0 && length >= int(sizeof ExifPrefix)) {
        int n = 0;
        while (n < length && n < int(sizeof ExifPrefix) && NextByte(info) == uchar(ExifPrefix[n]))
            ++n;
        length -= n == int(sizeof ExifPrefix) ? n : n + 1;
        if (n == int(sizeof ExifPrefix)) {
            std::memcpy(state->exif, ExifPrefix, sizeof ExifPrefix);
            for (int i = 0; i < length; ++i)
                state->exif[n + i] = char(NextByte(info));
            state->exifBytes = n + length;
            return TRUE;
        }
    }
    if (length > 0)
        (*info->src->skip_input_data)(info, length);
    return TRUE;
}

bool ReadHeader(JpegState *s)
{
    if (setjmp(s->jump))
        return false;
    s->info.client_data = s;
    jpeg_create_decompress(&s->info);
    s->created = true;
    s->info.src = &s->source;
    s->info.progress = &s->progress;
    // APP1 holds the Exif data with the orientation.
    jpeg_set_marker_processor(&s->info, JPEG_APP0 + 1, ReadApp1);
    jpeg_read_header(&s->info, TRUE);
    jpeg_calc_output_dimensions(&s->info);
    return true;
}

bool CalcOutputDimensions(JpegState *s)
{
    if (setjmp(s->jump))
        return false;
    jpeg_calc_output_dimensions(&s->info);
    return true;
}

bool StartDecompress(JpegState *s)
{
    if (setjmp(s->jump))
        return false;
    jpeg_start_decompress(&s->info);
    return true;
}

bool ReadScanline(JpegState *s, JSAMPROW row)
{
    if (setjmp(s->jump))
        return false;
    return jpeg_read_scanlines(&s->info, &row, 1) == 1;
}

bool FinishDecompress(JpegState *s)
{
    if (setjmp(s->jump))
        return false;
    jpeg_finish_decompress(&s->info);
    return true;
}

// Why decoding failed: the damage found before, when the data ended or broke first (the error
// then only follows from it), else the error.
QString FailureText(const JpegState *s)
{
    if (s->damage[0] != '\0')
        return QStringLiteral("damaged picture: ") + QString::fromLatin1(s->damage);
    return QStringLiteral("cannot decode the picture: ") + QString::fromLatin1(s->message);
}

DecodeFailure FailureKind(const JpegState *s)
{
    return s->damage[0] != '\0' ? DecodeFailure::Damaged : DecodeFailure::Unreadable;
}

} // namespace

JpegRowDecoder::JpegRowDecoder() = default;

JpegRowDecoder::~JpegRowDecoder()
{
    Release();
}

bool JpegRowDecoder::Recognizes(const QByteArray &head)
{
    return head.size() >= 2 && uchar(head[0]) == 0xFF && uchar(head[1]) == 0xD8;
}

void JpegRowDecoder::Release()
{
    if (m_state && m_state->created)
        jpeg_destroy_decompress(&m_state->info);
    m_state.reset();
    m_file.close();
    m_row.clear();
    m_row.shrink_to_fit();
    m_started = false;
    m_damageTold = false;
}

int JpegRowDecoder::Open(const QString &path)
{
    Release();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly)) {
        SetFailure(DecodeFailure::Unreadable, QStringLiteral("cannot open the picture"));
        return 0;
    }
    m_state = std::make_unique<JpegState>();
    JpegState *s = m_state.get();
    s->file = &m_file;
    s->info.err = jpeg_std_error(&s->error);
    s->error.error_exit = ErrorExit;
    s->error.output_message = OutputMessage;
    s->error.emit_message = EmitMessage;
    s->source.init_source = InitSource;
    s->source.fill_input_buffer = FillInputBuffer;
    s->source.skip_input_data = SkipInputData;
    s->source.resync_to_restart = jpeg_resync_to_restart;
    s->source.term_source = TermSource;
    s->progress.progress_monitor = ProgressMonitor;
    if (!ReadHeader(s)) {
        SetFailure(FailureKind(s), FailureText(s));
        Release();
        return 0;
    }
    // Qt's reader keeps libjpeg's defaults (JDCT_ISLOW, fancy upsampling, block smoothing) at
    // its default quality, and turns 1 component into grey, 3 into RGB and 4 into CMYK.
    const int components = s->info.output_components;
    if (components != 1 && components != 3 && components != 4) {
        SetFailure(DecodeFailure::Unsupported,
                   QStringLiteral("cannot decode the picture: unsupported colour space"));
        Release();
        return 0;
    }
    if (s->info.output_width > 0x7fffffff / 4 || s->info.output_height > 0x7fffffff) {
        SetFailure(DecodeFailure::Unreadable, QStringLiteral("cannot decode the picture: too wide"));
        Release();
        return 0;
    }
    if (!SetSize(s->info.output_width, s->info.output_height)) {
        Release();
        return 0;
    }
    m_orientation = 1;
    if (s->exifBytes > 0)
        m_orientation = ExifOrientation::Parse(QByteArray::fromRawData(s->exif, s->exifBytes));

    m_progressive = jpeg_has_multiple_scans(&s->info);
    m_coefficientBytes = 0;
    if (m_progressive) {
        // A progressive file is refined scan after scan: libjpeg keeps every coefficient (two
        // bytes each) until the last scan, so that memory is needed before the first row.
        qint64 coefficients = 0;
        for (int c = 0; c < s->info.num_components; ++c) {
            const jpeg_component_info &comp = s->info.comp_info[c];
            coefficients += qint64(comp.width_in_blocks + comp.h_samp_factor) *
                            (comp.height_in_blocks + comp.v_samp_factor) * DCTSIZE2;
        }
        m_coefficientBytes = coefficients * qint64(sizeof(JCOEF));
        if (!FitsInBudget(m_coefficientBytes)) {
            Release();
            return 0;
        }
    }
    return 1;
}

int JpegRowDecoder::ScaleDown(int factor)
{
    if (!m_state || m_started || (factor != 2 && factor != 4 && factor != 8))
        return 1;
    JpegState *s = m_state.get();
    s->info.scale_num = 1;
    s->info.scale_denom = static_cast<unsigned int>(factor);
    if (!CalcOutputDimensions(s)) {
        s->info.scale_denom = 1;
        if (!CalcOutputDimensions(s))
            return 1;
        factor = 1;
    }
    m_width = static_cast<int>(s->info.output_width);
    m_height = static_cast<int>(s->info.output_height);
    return factor;
}

int JpegRowDecoder::ReadRows(uchar *rgb, int rows)
{
    if (!m_state) {
        SetFailure(DecodeFailure::Unreadable, QStringLiteral("cannot read the picture's pixels"));
        return 0;
    }
    JpegState *s = m_state.get();
    const int components = s->info.output_components;
    if (!m_started) {
        s->cancel = m_options.cancel;
        s->stop = m_stop;
        if (components == 3)
            s->info.out_color_space = JCS_EXT_RGB; // RGB as in Qt's reader, three bytes a pixel
        if (!StartDecompress(s)) {
            if (Cancelled())
                SetFailure(DecodeFailure::Cancelled);
            else
                SetFailure(FailureKind(s), FailureText(s));
            Release();
            return 0;
        }
        if (components != 3)
            m_row.resize(static_cast<size_t>(m_width) * components);
        m_started = true;
    }
    const size_t rowBytes = static_cast<size_t>(m_width) * 3;
    for (int r = 0; r < rows; ++r, rgb += rowBytes) {
        if (Cancelled()) {
            SetFailure(DecodeFailure::Cancelled);
            Release();
            return 0;
        }
        if (s->info.output_scanline >= s->info.output_height ||
            !ReadScanline(s, components == 3 ? rgb : m_row.data())) {
            SetFailure(FailureKind(s), FailureText(s));
            Release();
            return 0;
        }
        if (s->damage[0] != '\0' && !m_damageTold) {
            m_damageTold = true;
            if (!Damaged(QString::fromLatin1(s->damage))) {
                Release();
                return 0;
            }
        }
        if (components == 1) {
            const uchar *grey = m_row.data();
            uchar *out = rgb;
            for (int x = 0; x < m_width; ++x, out += 3)
                out[0] = out[1] = out[2] = grey[x];
        } else if (components == 4) {
            // As Qt's reader: the inverted CMYK of Adobe files, each ink scaled by K.
            const uchar *in = m_row.data();
            uchar *out = rgb;
            for (int x = 0; x < m_width; ++x, in += 4, out += 3) {
                const int k = in[3];
                out[0] = static_cast<uchar>(k * in[0] / 255);
                out[1] = static_cast<uchar>(k * in[1] / 255);
                out[2] = static_cast<uchar>(k * in[2] / 255);
            }
        }
    }
    if (s->info.output_scanline == s->info.output_height) {
        // Like Qt's reader, an error while reading the rest of the file fails the picture.
        bool finished = FinishDecompress(s);
        if (!finished)
            SetFailure(FailureKind(s), FailureText(s));
        else if (s->damage[0] != '\0' && !m_damageTold)
            finished = Damaged(QString::fromLatin1(s->damage));
        Release();
        return finished ? 1 : 0;
    }
    return 1;
}
