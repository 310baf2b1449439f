/*
 * Plays animated WebP files by letting libwebp compose each frame onto a full canvas and handing
 * that canvas out as 24-bit rows. Open reads the whole file into memory. It walks the demuxer once
 * for the canvas size, loop count and each frame's timing, offset and disposal, and only then
 * creates the animation decoder. SelectFrame composes up to the chosen frame and restarts the row
 * count; ReadRows copies rows from that canvas. Close must run before the file bytes are dropped,
 * since the decoder reads from them.
 */
#include "WebpAnimationDecoder.h"

#include "AlphaBlend.h"

#include <QFile>
#include <webp/demux.h>

#include <cstring>

namespace {

// Only disposal to background is kept as such; every other method is treated as leaving the frame
// in place.
FrameDisposal DisposalOf(WebPMuxAnimDispose dispose)
{
    return dispose == WEBP_MUX_DISPOSE_BACKGROUND ? FrameDisposal::Background : FrameDisposal::Keep;
}

} // namespace

WebpAnimationDecoder::WebpAnimationDecoder() = default;

WebpAnimationDecoder::~WebpAnimationDecoder()
{
    Close();
}

bool WebpAnimationDecoder::Recognizes(const QByteArray &head)
{
    // RIFF, size, WEBP, then the extended header (VP8X) whose flags say "animation" (bit 1).
    return head.size() >= 21 && head.startsWith("RIFF") && head.mid(8, 8) == "WEBPVP8X" &&
           (uchar(head[20]) & 0x02);
}

void WebpAnimationDecoder::Close()
{
    // m_canvas belongs to the decoder and dies with it, so it is cleared here too. m_composed goes
    // back to -1 so the next read composes frame 0 again.
    if (m_decoder)
        WebPAnimDecoderDelete(m_decoder);
    m_decoder = nullptr;
    m_canvas = nullptr;
    m_composed = -1;
    m_next = 0;
}

qint64 WebpAnimationDecoder::HeldBytes() const
{
    // The file, and the decoder's two canvases of 4 bytes a pixel.
    return m_data.size() + qint64(m_width) * m_height * 8;
}

AnimationFrame WebpAnimationDecoder::Frame(int index) const
{
    if (index < 0 || index >= int(m_frames.size()))
        return AnimationFrame();
    return m_frames[size_t(index)];
}

int WebpAnimationDecoder::Open(const QString &path)
{
    // Close comes before m_data is cleared, because the old decoder still points into those bytes.
    Close();
    m_frames.clear();
    m_data.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        SetFailure(DecodeFailure::Unreadable, QStringLiteral("cannot open the picture"));
        return 0;
    }
    // The file is refused before it is read whole, since all of it stays in memory.
    if (!FitsInBudget(file.size()))
        return 0;
    m_data = file.readAll();
    if (Cancelled()) {
        SetFailure(DecodeFailure::Cancelled);
        return 0;
    }
    const WebPData data{reinterpret_cast<const uint8_t *>(m_data.constData()), size_t(m_data.size())};
    // The header alone first: the size is checked before the decoder takes its canvases.
    WebPDemuxer *demuxer = WebPDemux(&data);
    if (!demuxer) {
        SetFailure(DecodeFailure::Damaged, QStringLiteral("damaged picture: the WebP file cannot be parsed"));
        return 0;
    }
    m_width = int(WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_WIDTH));
    m_height = int(WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_HEIGHT));
    m_loops = int(WebPDemuxGetI(demuxer, WEBP_FF_LOOP_COUNT));
    WebPIterator iterator{};
    // Frames are numbered from 1 here.
    if (WebPDemuxGetFrame(demuxer, 1, &iterator)) {
        do {
            AnimationFrame frame;
            frame.delayMs = iterator.duration;
            frame.disposal = DisposalOf(iterator.dispose_method);
            frame.x = iterator.x_offset;
            frame.y = iterator.y_offset;
            frame.width = iterator.width;
            frame.height = iterator.height;
            m_frames.push_back(frame);
        } while (WebPDemuxNextFrame(&iterator));
        WebPDemuxReleaseIterator(&iterator);
    }
    WebPDemuxDelete(demuxer);
    if (m_width <= 0 || m_height <= 0 || m_frames.empty()) {
        SetFailure(DecodeFailure::Damaged, QStringLiteral("damaged picture: no frame"));
        return 0;
    }
    // The canvas limits are checked before WebPAnimDecoderNew takes its memory.
    if (!WithinPixelLimit(m_width, m_height) || !FitsInBudget(HeldBytes()))
        return 0;
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) {
        SetFailure(DecodeFailure::Unsupported);
        return 0;
    }
    options.color_mode = MODE_RGBA;
    // use_threads 0 keeps decoding on the calling thread, so the cancel checks in ComposeUpTo
    // cover all the work.
    options.use_threads = 0;
    // data points into m_data, which must stay unchanged while m_decoder lives.
    m_decoder = WebPAnimDecoderNew(&data, &options);
    if (!m_decoder) {
        SetFailure(DecodeFailure::Damaged,
                   QStringLiteral("damaged picture: the WebP animation cannot be decoded"));
        return 0;
    }
    return 1;
}

bool WebpAnimationDecoder::ComposeUpTo(int index)
{
    // The decoder only goes forward, so an earlier frame means starting again. From frame 5 to
    // frame 2 it resets and composes frames 0, 1 and 2, which is three GetNext calls.
    if (m_composed > index) {
        WebPAnimDecoderReset(m_decoder);
        m_composed = -1;
    }
    while (m_composed < index) {
        if (Cancelled()) {
            SetFailure(DecodeFailure::Cancelled);
            return false;
        }
        uint8_t *canvas = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(m_decoder, &canvas, &timestamp)) {
            SetFailure(DecodeFailure::Damaged,
                       QStringLiteral("damaged picture: frame %1 cannot be decoded").arg(m_composed + 2));
            return false;
        }
        // The canvas pointer is valid only until the next GetNext or Reset, so it is taken again
        // after every step.
        m_canvas = canvas;
        ++m_composed;
    }
    return true;
}

int WebpAnimationDecoder::SelectFrame(int index)
{
    if (!m_decoder || index < 0 || index >= FrameCount()) {
        SetFailure(DecodeFailure::Unreadable,
                   QStringLiteral("cannot decode the picture: no frame %1").arg(index + 1));
        return 0;
    }
    if (!ComposeUpTo(index))
        return 0;
    // A newly selected frame is read from its top row.
    m_next = 0;
    return 1;
}

int WebpAnimationDecoder::ReadRows(uchar *rgb, int rows)
{
    if (!m_decoder || rows < 0 || rows > m_height - m_next) {
        SetFailure(DecodeFailure::Unreadable, QStringLiteral("cannot read the picture's pixels"));
        return 0;
    }
    // With no frame selected yet, the first read shows frame 0.
    if (m_composed < 0 && !ComposeUpTo(0))
        return 0;
    const BackgroundColour &background = m_options.background;
    const bool over = background.isValid();
    const int back[3] = {background.red(), background.green(), background.blue()};
    const size_t count = size_t(rows) * size_t(m_width);
    const unsigned char *in = m_canvas + size_t(m_next) * size_t(m_width) * 4;
    for (size_t i = 0; i < count; ++i, in += 4, rgb += 3) {
        if (!over) {
            // Without a background the alpha byte is dropped and the colour bytes are copied as
            // stored.
            std::memcpy(rgb, in, 3);
            continue;
        }
        const int a = in[3];
        for (int c = 0; c < 3; ++c)
            rgb[c] = AlphaBlend::Over(in[c], a, back[c]);
    }
    m_next += rows;
    return 1;
}
