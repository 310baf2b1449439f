/*
 * Decodes a GIF with giflib, reading one file through one handle more than once. Open() reads the
 * logical screen and picks the background colour. Scan() then walks every block without decoding
 * pixels, recording each frame's area, delay, disposal, transparency and interlacing, and the loop
 * count. Restart() reopens giflib at the file's first byte. ReadRows either streams frame 0 a line
 * at a time through StreamRow() or copies rows from a canvas that ComposeUpTo() builds frame after
 * frame. The handle's read position, m_composed, m_next and m_broken belong to both paths, so a
 * switch between them goes through Restart().
 */
#include "GifRowDecoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The rows of an interlaced frame come in four passes: every eighth row from row 0, every eighth
// from row 4, every fourth from row 2, every second from row 1.
constexpr int PassStart[4] = {0, 4, 2, 1};
// Worked example for a 10-row interlaced frame: pass 0 gives rows 0 and 8, pass 1 row 4, pass 2
// rows 2 and 6, pass 3 rows 1, 3, 5, 7 and 9, so each row comes exactly once.
constexpr int PassStep[4] = {8, 8, 4, 2};

// A short read and an early end both read as "file ends early". A short read includes ReadFile's 0
// on cancellation, so callers test Cancelled() before calling this. Other codes take giflib's
// text, with a fallback when it has none.
QString Reason(int error)
{
    if (error == D_GIF_ERR_READ_FAILED || error == D_GIF_ERR_EOF_TOO_SOON)
        return QStringLiteral("file ends early");
    const char *text = GifErrorString(error);
    return text ? QString::fromLatin1(text) : QStringLiteral("unreadable data");
}

// Any mode not listed here gives Unspecified. Dispose() acts only on Background and Previous, so
// such a frame stays on the canvas like Keep.
FrameDisposal DisposalOf(int mode)
{
    switch (mode) {
    case DISPOSE_DO_NOT:
        return FrameDisposal::Keep;
    case DISPOSE_BACKGROUND:
        return FrameDisposal::Background;
    case DISPOSE_PREVIOUS:
        return FrameDisposal::Previous;
    default:
        return FrameDisposal::Unspecified;
    }
}

// block[0] is the sub-block's length byte, so the text must fill it exactly: "NETSCAPE2.0" matches
// only a block whose length byte is 11 and whose next 11 bytes equal it.
bool StartsWith(const GifByteType *block, const char *text)
{
    const size_t length = std::strlen(text);
    return block[0] == length && std::memcmp(block + 1, text, length) == 0;
}

} // namespace

// The error code DGifCloseFile reports is ignored.
void GifRowDecoder::GifCloser::operator()(GifFileType *gif) const
{
    int error = 0;
    DGifCloseFile(gif, &error);
}

GifRowDecoder::GifRowDecoder() = default;

GifRowDecoder::~GifRowDecoder() = default;

bool GifRowDecoder::Recognizes(const QByteArray &head)
{
    return head.startsWith("GIF87a") || head.startsWith("GIF89a");
}

// giflib's input callback. UserData is the decoder given to DGifOpen. Returning 0 on cancellation,
// on a read error or at the end makes giflib fail with a read error.
int GifRowDecoder::ReadFile(GifFileType *gif, unsigned char *bytes, int count)
{
    auto *self = static_cast<GifRowDecoder *>(gif->UserData);
    if (self->Cancelled())
        return 0;
    const qint64 got = self->m_file.read(reinterpret_cast<char *>(bytes), count);
    return got > 0 ? int(got) : 0;
}

// The seek to 0 lets a second open, as Restart() does, read the file from its first byte again.
GifRowDecoder::GifHandle GifRowDecoder::OpenGif(int *error)
{
    if (!m_file.seek(0)) {
        *error = D_GIF_ERR_READ_FAILED;
        return nullptr;
    }
    return GifHandle(DGifOpen(this, &GifRowDecoder::ReadFile, error));
}

// An index out of range gives a default frame. This also holds for index 0 when no frame was
// found, although FrameCount() then says 1.
AnimationFrame GifRowDecoder::Frame(int index) const
{
    if (index < 0 || index >= int(m_frames.size()))
        return AnimationFrame();
    return m_frames[size_t(index)].frame;
}

// Every field left by an earlier picture is reset before the new file is opened.
int GifRowDecoder::Open(const QString &path)
{
    m_gif.reset();
    m_frames.clear();
    m_loops = 1;
    m_scanDamage.clear();
    m_scanReported = false;
    m_broken = false;
    m_badIndex = false;
    m_canvas = {};
    m_saved = {};
    m_file.close();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly)) {
        SetFailure(DecodeFailure::Unreadable, QStringLiteral("cannot open the picture"));
        return 0;
    }
    int error = 0;
    m_gif = OpenGif(&error);
    if (!m_gif) {
        if (Cancelled())
            SetFailure(DecodeFailure::Cancelled);
        else if (error == D_GIF_ERR_NOT_GIF_FILE)
            SetFailure(DecodeFailure::NotAPicture);
        else if (error == D_GIF_ERR_NOT_ENOUGH_MEM)
            SetFailure(DecodeFailure::OutOfMemory);
        else
            SetFailure(DecodeFailure::Damaged, QStringLiteral("damaged picture: ") + Reason(error));
        return 0;
    }
    // The size is the logical screen's: a screen of no size holds no picture.
    if (m_gif->SWidth <= 0 || m_gif->SHeight <= 0) {
        SetFailure(DecodeFailure::Damaged, QStringLiteral("damaged picture: the logical screen has no size"));
        return 0;
    }
    if (!SetSize(m_gif->SWidth, m_gif->SHeight))
        return 0;
    const ColorMapObject *global = m_gif->SColorMap;
    // Background choice, in order: the caller's colour, then the global table's background entry
    // if its index is inside the table, then black.
    if (m_options.background.isValid()) {
        m_backgroundRgb = {uchar(m_options.background.red()), uchar(m_options.background.green()),
                           uchar(m_options.background.blue())};
    } else if (global && m_gif->SBackGroundColor >= 0 && m_gif->SBackGroundColor < global->ColorCount) {
        const GifColorType &c = global->Colors[m_gif->SBackGroundColor];
        m_backgroundRgb = {c.Red, c.Green, c.Blue};
    } else {
        m_backgroundRgb = {0, 0, 0};
    }
    // Scan() grows m_frames, so a file with very many frames can run out of memory here.
    try {
        if (!Scan())
            return 0;
    } catch (const std::bad_alloc &) {
        SetFailure(DecodeFailure::OutOfMemory);
        return 0;
    }
    // An interlaced frame 0 cannot be streamed, because its rows arrive out of order, so one
    // canvas is needed. Example: 1000 x 800 needs 2,400,000 bytes within the budget.
    m_canvasMode = !m_frames.empty() && m_frames[0].interlaced;
    if (m_canvasMode && !FitsInBudget(qint64(m_width) * m_height * 3))
        return 0;
    // Scan() left the handle at the file's end; Restart() puts it back at the start for decoding.
    return Restart() ? 1 : 0;
}

// Cancellation and lack of memory fail Open(). Any other giflib error only stops the walk, keeping
// the frames found so far and the reason in m_scanDamage, and the walk still returns true.
bool GifRowDecoder::Scan()
{
    GifFileType *gif = m_gif.get();
    const auto failed = [this, gif] {
        if (Cancelled()) {
            SetFailure(DecodeFailure::Cancelled);
            return false;
        }
        if (gif->Error == D_GIF_ERR_NOT_ENOUGH_MEM) {
            SetFailure(DecodeFailure::OutOfMemory);
            return false;
        }
        m_scanDamage = Reason(gif->Error);
        return true;
    };
    // A graphics control extension applies to the next image descriptor. pending carries its
    // values until then and is reset afterwards, so a frame without its own extension gets the
    // defaults.
    FrameRecord pending;
    for (;;) {
        // A file that ends where the next block would start lacks only its trailer: no pixel
        // is missing.
        if (m_file.atEnd())
            break;
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return failed();
        if (type == TERMINATE_RECORD_TYPE)
            break;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR)
                return failed();
            // giflib keeps every frame's description; this walk needs none of them.
            GifFreeSavedImages(gif);
            gif->ImageCount = 0;
            FrameRecord record = pending;
            pending = FrameRecord();
            record.frame.x = gif->Image.Left;
            record.frame.y = gif->Image.Top;
            record.frame.width = gif->Image.Width;
            record.frame.height = gif->Image.Height;
            record.interlaced = gif->Image.Interlace;
            m_frames.push_back(record);
            // The frame's compressed sub-blocks are read and dropped. DGifGetCodeNext sets block
            // to null after the last one.
            int codeSize = 0;
            GifByteType *block = nullptr;
            if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR)
                return failed();
            while (block) {
                if (DGifGetCodeNext(gif, &block) == GIF_ERROR)
                    return failed();
            }
        } else if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                return failed();
            bool first = true;
            bool loopBlock = false;
            while (block) {
                // Only the first sub-block of a graphics control extension holds the delay,
                // disposal and transparent index.
                if (code == GRAPHICS_EXT_FUNC_CODE && first) {
                    GraphicsControlBlock control;
                    if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
                        pending.frame.delayMs = control.DelayTime * 10;
                        pending.frame.disposal = DisposalOf(control.DisposalMode);
                        pending.transparent = control.TransparentColor;
                    }
                } else if (code == APPLICATION_EXT_FUNC_CODE) {
                    // The first sub-block of an application extension is its identifier. The loop
                    // count follows in a later sub-block whose first data byte is 1, then a 16-bit
                    // little-endian count.
                    if (first) {
                        loopBlock = StartsWith(block, "NETSCAPE2.0") || StartsWith(block, "ANIMEXTS1.0");
                    } else if (loopBlock && block[0] >= 3 && block[1] == 1) {
                        // Repetitions after the first showing, 0 for ever.
                        const int repeats = block[2] | block[3] << 8;
                        // Example: data bytes 1, 0x05, 0x00 give repeats = 5, so m_loops = 6
                        // showings; bytes 1, 0, 0 give 0, played for ever.
                        m_loops = repeats == 0 ? 0 : repeats + 1;
                        // Only the first loop sub-block after the identifier counts.
                        loopBlock = false;
                    }
                }
                first = false;
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    return failed();
            }
        }
    }
    // A file whose blocks read without error but hold no frame is still reported as damaged.
    if (m_frames.empty() && m_scanDamage.isEmpty())
        m_scanDamage = QStringLiteral("no image");
    return true;
}

// The canvas bytes are kept, but m_composed = -1 makes ComposeUpTo() repaint them with the
// background before drawing. Clearing m_broken lets the new pass read again from the start.
bool GifRowDecoder::Restart()
{
    m_gif.reset();
    int error = 0;
    m_gif = OpenGif(&error);
    m_imageStarted = false;
    m_frameRowsRead = 0;
    m_composed = -1;
    m_next = 0;
    m_broken = false;
    if (!m_gif) {
        if (Cancelled())
            SetFailure(DecodeFailure::Cancelled);
        else
            SetFailure(DecodeFailure::Unreadable, QStringLiteral("cannot read the picture again"));
        return false;
    }
    return true;
}

// Returns true when Damaged() lets decoding go on. m_broken is then set, so nothing more is read.
// Returns false on cancellation, on lack of memory, or when Damaged() refuses.
bool GifRowDecoder::GifFailed(int error)
{
    if (Cancelled()) {
        SetFailure(DecodeFailure::Cancelled);
        return false;
    }
    if (error == D_GIF_ERR_NOT_ENOUGH_MEM) {
        SetFailure(DecodeFailure::OutOfMemory);
        return false;
    }
    m_broken = true;
    return Damaged(Reason(error));
}

// Scan damage is offered to Damaged() once; later calls pass after it was accepted.
bool GifRowDecoder::ReportScanDamage()
{
    if (m_scanDamage.isEmpty() || m_scanReported)
        return true;
    if (!Damaged(m_scanDamage))
        return false;
    m_scanReported = true;
    return true;
}

// Moves to the next frame's descriptor: 1 there, 0 when there is none to read (what damage
// there is was kept), -1 on a failure.
int GifRowDecoder::NextImage()
{
    GifFileType *gif = m_gif.get();
    for (;;) {
        // An end at a block boundary is treated as no further frame, as in Scan().
        if (m_file.atEnd())
            return 0;
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return GifFailed(gif->Error) ? 0 : -1;
        if (type == TERMINATE_RECORD_TYPE)
            return 0;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR)
                return GifFailed(gif->Error) ? 0 : -1;
            GifFreeSavedImages(gif);
            gif->ImageCount = 0;
            return 1;
        }
        // Extensions are skipped here, since Scan() already recorded what they hold.
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                return GifFailed(gif->Error) ? 0 : -1;
            while (block) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    return GifFailed(gif->Error) ? 0 : -1;
            }
        }
    }
}

// A local table wins over the global one. With no table, m_colours stays empty, so every
// non-transparent index later counts as bad. m_line takes the frame's width for DGifGetLine.
bool GifRowDecoder::LoadColours()
{
    const ColorMapObject *map = m_gif->Image.ColorMap ? m_gif->Image.ColorMap : m_gif->SColorMap;
    m_colours.clear();
    if (!map) {
        if (!Damaged(QStringLiteral("no colour table")))
            return false;
    } else {
        m_colours.resize(size_t(std::max(map->ColorCount, 0)));
        for (size_t i = 0; i < m_colours.size(); ++i)
            m_colours[i] = {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue};
    }
    m_line.assign(size_t(m_gif->Image.Width), m_options.bufferFill);
    return true;
}

void GifRowDecoder::FillBackground(uchar *rgb, int pixels) const
{
    for (int x = 0; x < pixels; ++x, rgb += 3) {
        rgb[0] = m_backgroundRgb[0];
        rgb[1] = m_backgroundRgb[1];
        rgb[2] = m_backgroundRgb[2];
    }
}

// Draws one line of the frame just read over a canvas row: transparent pixels leave what is
// below, and the part past the screen's right edge is cut off.
void GifRowDecoder::DrawLine(const unsigned char *line, uchar *canvasRow)
{
    const int width = m_gif->Image.Width;
    const int colours = int(m_colours.size());
    // Every index is checked, also those of pixels off the screen.
    for (int x = 0; x < width; ++x) {
        // The transparent index is allowed even past the table. Other out-of-range indexes set a
        // flag that ReportBadIndexes() turns into one report.
        if (line[x] >= colours && line[x] != m_transparent)
            m_badIndex = true;
    }
    const int left = m_gif->Image.Left;
    // A null row is a frame line below the screen: its indexes are still checked, but nothing is
    // drawn. A left edge at or past the screen's right leaves nothing to draw.
    if (!canvasRow || left >= m_width)
        return;
    // Example: a frame 100 wide at left 250 on a 300-wide screen draws 50 pixels.
    const int count = std::min(width, m_width - left);
    uchar *out = canvasRow + size_t(left) * 3;
    for (int x = 0; x < count; ++x, out += 3) {
        const int index = line[x];
        if (index == m_transparent || index >= colours)
            continue;
        out[0] = m_colours[size_t(index)][0];
        out[1] = m_colours[size_t(index)][1];
        out[2] = m_colours[size_t(index)][2];
    }
}

// The flag is cleared so the next frame is checked and reported on its own.
bool GifRowDecoder::ReportBadIndexes()
{
    if (!m_badIndex)
        return true;
    m_badIndex = false;
    return Damaged(QStringLiteral("a colour index past the colour table"));
}

// Skips the frame's pixel data undecoded.
bool GifRowDecoder::SkipImage()
{
    int codeSize = 0;
    GifByteType *block = nullptr;
    if (DGifGetCode(m_gif.get(), &codeSize, &block) == GIF_ERROR)
        return GifFailed(m_gif->Error);
    while (block) {
        if (DGifGetCodeNext(m_gif.get(), &block) == GIF_ERROR)
            return GifFailed(m_gif->Error);
    }
    return true;
}

// Decodes the frame whose descriptor was just read onto the canvas.
bool GifRowDecoder::DrawFrame()
{
    if (!LoadColours())
        return false;
    const int width = m_gif->Image.Width;
    const int height = m_gif->Image.Height;
    // A frame with no area still has its data skipped, so the handle stays at the next block.
    if (width <= 0 || height <= 0)
        return SkipImage();
    GifFileType *gif = m_gif.get();
    const size_t rowBytes = size_t(m_width) * 3;
    // Each line is placed at Top + row, so interlaced pass order lands each line in its own canvas
    // row. Lines below the screen are read but not drawn.
    const auto line = [&](int row) {
        if (DGifGetLine(gif, m_line.data(), width) == GIF_ERROR)
            return false;
        const int y = m_gif->Image.Top + row;
        DrawLine(m_line.data(), y < m_height ? m_canvas.data() + size_t(y) * rowBytes : nullptr);
        return true;
    };
    bool read = true;
    if (m_gif->Image.Interlace) {
        for (int pass = 0; pass < 4 && read; ++pass) {
            for (int row = PassStart[pass]; row < height && read; row += PassStep[pass])
                read = line(row);
        }
    } else {
        for (int row = 0; row < height && read; ++row)
            read = line(row);
    }
    // If the damage is kept, the frame stays partly drawn and m_broken stops later reads.
    if (!read && !GifFailed(gif->Error))
        return false;
    return ReportBadIndexes();
}

// The frame's area clipped to the screen: x, y, width, height.
std::array<int, 4> GifRowDecoder::ClippedArea(int index) const
{
    const AnimationFrame &f = m_frames[size_t(index)].frame;
    // Example: a 300-wide screen and a frame at x 250, 100 wide, give x 250 and w 50. A frame at x
    // 400 gives x 300 and w 0.
    const int x = std::min(f.x, m_width);
    const int y = std::min(f.y, m_height);
    return {x, y, std::min(f.width, m_width - x), std::min(f.height, m_height - y)};
}

// Background clears the area to the background colour, since the canvas holds no transparency.
// Previous restores only when m_saved was taken for this same frame; a frame that was never drawn
// has nothing saved, and its area is left as it is.
void GifRowDecoder::Dispose(int index)
{
    const FrameDisposal disposal = m_frames[size_t(index)].frame.disposal;
    if (disposal != FrameDisposal::Background && disposal != FrameDisposal::Previous)
        return;
    const auto [x, y, w, h] = ClippedArea(index);
    const size_t rowBytes = size_t(m_width) * 3;
    for (int r = 0; r < h; ++r) {
        uchar *row = m_canvas.data() + size_t(y + r) * rowBytes + size_t(x) * 3;
        if (disposal == FrameDisposal::Background)
            FillBackground(row, w);
        else if (m_savedFor == index)
            std::memcpy(row, m_saved.data() + size_t(r) * size_t(w) * 3, size_t(w) * 3);
    }
}

// The clipped area is packed row after row, w * 3 bytes each. Only one area is held at a time, so
// each Previous frame overwrites the last.
void GifRowDecoder::SaveArea(int index)
{
    const auto [x, y, w, h] = ClippedArea(index);
    const size_t rowBytes = size_t(m_width) * 3;
    m_saved.resize(size_t(w) * size_t(h) * 3);
    for (int r = 0; r < h; ++r)
        std::memcpy(m_saved.data() + size_t(r) * size_t(w) * 3,
                    m_canvas.data() + size_t(y + r) * rowBytes + size_t(x) * 3, size_t(w) * 3);
    m_savedFor = index;
}

// Going back restarts from the file's start; going forward continues from m_composed. Dispose(i -
// 1) runs before SaveArea(i), so the saved area is what frame i covers after the earlier frame's
// disposal. Example: from frame 1 to 3: dispose 1, draw 2, dispose 2, draw 3.
bool GifRowDecoder::ComposeUpTo(int index)
{
    if (m_composed > index && !Restart())
        return false;
    if (m_composed < 0) {
        try {
            m_canvas.resize(size_t(m_width) * size_t(m_height) * 3);
        } catch (const std::bad_alloc &) {
            SetFailure(DecodeFailure::OutOfMemory);
            return false;
        }
        // Forgetting m_saved keeps an area from an earlier pass from being restored.
        FillBackground(m_canvas.data(), m_width * m_height);
        m_savedFor = -1;
    }
    for (int i = m_composed + 1; i <= index; ++i) {
        if (Cancelled()) {
            SetFailure(DecodeFailure::Cancelled);
            return false;
        }
        if (i > 0)
            Dispose(i - 1);
        m_composed = i;
        // After damage, later frames still advance m_composed and have their disposal applied, but
        // nothing more is read or drawn.
        if (m_broken)
            continue;
        // NextImage() continues from where the previous frame's data ended.
        const int found = NextImage();
        if (found < 0)
            return false;
        if (found == 0) {
            m_broken = true;
            continue;
        }
        try {
            if (m_frames[size_t(i)].frame.disposal == FrameDisposal::Previous)
                SaveArea(i);
            m_transparent = m_frames[size_t(i)].transparent;
            if (!DrawFrame())
                return false;
        } catch (const std::bad_alloc &) {
            SetFailure(DecodeFailure::OutOfMemory);
            return false;
        }
    }
    return true;
}

// The next row of frame 0, decoding its next line where the frame covers the row.
bool GifRowDecoder::StreamRow(uchar *rgb)
{
    // Each row starts as background, so rows the frame does not cover, and its transparent pixels,
    // show it.
    FillBackground(rgb, m_width);
    if (m_broken || m_frames.empty())
        return true;
    // The descriptor and colours are read on the first row asked for, not in Open().
    if (!m_imageStarted) {
        m_imageStarted = true;
        const int found = NextImage();
        if (found < 0)
            return false;
        if (found == 0) {
            m_broken = true;
            return true;
        }
        m_transparent = m_frames[0].transparent;
        if (!LoadColours())
            return false;
        if (m_gif->Image.Width <= 0 || m_gif->Image.Height <= 0) {
            if (!SkipImage())
                return false;
            m_broken = true; // nothing of it to draw
            return true;
        }
    }
    const int row = m_next - m_gif->Image.Top;
    if (row < 0 || row >= m_gif->Image.Height)
        return true;
    if (DGifGetLine(m_gif.get(), m_line.data(), m_gif->Image.Width) == GIF_ERROR)
        return GifFailed(m_gif->Error);
    DrawLine(m_line.data(), rgb);
    return true;
}

int GifRowDecoder::ReadRows(uchar *rgb, int rows)
{
    // Asking for more rows than remain fails, as does reading after a failed Restart() left no
    // handle.
    if (rows < 0 || rows > m_height - m_next || !m_gif) {
        SetFailure(DecodeFailure::Unreadable, QStringLiteral("cannot read the picture's pixels"));
        return 0;
    }
    if (!ReportScanDamage())
        return 0;
    const size_t rowBytes = size_t(m_width) * 3;
    if (m_canvasMode) {
        // After Open() with an interlaced frame 0, frame 0 is composed on the first read. After
        // SelectFrame() the canvas is already composed.
        if (m_composed < 0 && !ComposeUpTo(0))
            return 0;
        std::memcpy(rgb, m_canvas.data() + size_t(m_next) * rowBytes, size_t(rows) * rowBytes);
        m_next += rows;
        return 1;
    }
    for (int r = 0; r < rows; ++r, ++m_next) {
        if (Cancelled()) {
            SetFailure(DecodeFailure::Cancelled);
            return 0;
        }
        if (!StreamRow(rgb + size_t(r) * rowBytes))
            return 0;
    }
    // In streaming mode, bad colour indexes are reported only once every row is handed out.
    if (m_next == m_height && !ReportBadIndexes())
        return 0;
    return 1;
}

int GifRowDecoder::SelectFrame(int index)
{
    if (index < 0 || index >= FrameCount()) {
        SetFailure(DecodeFailure::Unreadable,
                   QStringLiteral("cannot decode the picture: no frame %1").arg(index + 1));
        return 0;
    }
    if (!ReportScanDamage())
        return 0;
    // A non-interlaced frame 0 goes back to streaming; an interlaced one is composed like any
    // later frame.
    if (index == 0 && !(!m_frames.empty() && m_frames[0].interlaced)) {
        m_canvasMode = false;
        return Restart() ? 1 : 0;
    }
    if (!m_canvasMode) {
        // The budget covers the canvas plus a saved area up to the canvas's size. Example: 1000 x
        // 800 needs 4,800,000 bytes.
        if (!FitsInBudget(qint64(m_width) * m_height * 3 * 2))
            return 0;
        m_canvasMode = true;
        // Streaming may have moved the handle partway through frame 0, so composing starts again
        // from the file's start.
        if (!Restart())
            return 0;
    }
    if (!ComposeUpTo(index))
        return 0;
    // The next ReadRows hands out the composed frame from its top row.
    m_next = 0;
    return 1;
}
