/*
 * Converts a decoded picture into html, table, txt or terminal text and writes it to a file, a
 * stream, a string or a counting sink. The setters only store options. Each conversion opens a
 * PictureSource, selects the requested frame, and hands it to Write. Write sizes the samples
 * through PrepareScaler, picks the formatter through MakeFormatter, then feeds rows line by line
 * into the formatter and on into the sink. Failures land in m_error through Fail, FailFromSource
 * or SinkFailed, which all return false. OpenFrames keeps one source in m_held, so RenderFrame can
 * make its frames one at a time.
 */
#include "CPictureConverter.h"

#include "AnsiCursor.h"
#include "AnsiFormatter.h"
#include "AreaScaler.h"
#include "CountingSink.h"
#include "CssAnimation.h"
#include "FileSink.h"
#include "HtmlShapeFormatter.h"
#include "MemoryBudget.h"
#include "PictureSource.h"
#include "RowFormatter.h"
#include "StreamSink.h"
#include "StringSink.h"
#include "TextFormatter.h"
#include "TxtFormatter.h"
#include "Utf8.h"

#include <QStringDecoder>
#include <algorithm>
#include <new>
#include <optional>
#include <vector>

namespace {

bool IsValidMode(int mode)
{
    return mode == HtmlText || mode == HtmlTable || mode == Txt || mode == Ansi;
}

} // namespace

CPictureConverter::CPictureConverter() = default;

// Only a test load happens here; ConvertToString decodes the picture again each time. A failed
// test leaves the path empty.
CPictureConverter::CPictureConverter(const QString &picturePath)
{
    m_loaded = PictureSource::TestLoad(picturePath);
    m_path = m_loaded ? picturePath : QString();
}

int CPictureConverter::SetFontSize(int size)
{
    m_fontSize = size;
    return 1;
}

int CPictureConverter::SetOutputSize(int width, int height)
{
    // Width and height are either both zero (size from the rule) or both positive; a single zero
    // is refused.
    if (width < 0 || height < 0 || (width == 0) != (height == 0))
        return 0;
    m_outputWidth = width;
    m_outputHeight = height;
    return 1;
}

// An explicit output size wins. Next, a rule of one element per pixel keeps the picture's size.
// Otherwise a copy of the rule is applied with the current mode, so the stored rule keeps its own
// mode.
QSize CPictureConverter::OutputSizeFor(int pictureWidth, int pictureHeight) const
{
    if (m_outputWidth > 0)
        return {m_outputWidth, m_outputHeight};
    if (m_sizeRule.IsOnePerPixel())
        return {pictureWidth, pictureHeight};
    OutputSize rule = m_sizeRule;
    rule.mode = m_mode;
    return rule.For({pictureWidth, pictureHeight});
}

qint64 CPictureConverter::OutputBytes(int pictureWidth, int pictureHeight, const QByteArray &lineEnd) const
{
    const QSize size = OutputSizeFor(pictureWidth, pictureHeight);
    const qint64 width = size.width();
    const qint64 height = size.height();
    // Every element has the same length, so lines of one and two elements give the line's fixed
    // part and the element's length without laying out a line of the real width.
    const std::unique_ptr<TextFormatter> one = MakeFormatter(1, 1, lineEnd);
    const std::unique_ptr<TextFormatter> two = MakeFormatter(2, 1, lineEnd);
    // frame is the byte count of zero lines: the fixed text around all the lines.
    const qint64 frame = one->Bytes(0);
    // element is what one more element on a line adds: Bytes(1) of the two-wide formatter minus
    // that of the one-wide one.
    const qint64 element = two->Bytes(1) - one->Bytes(1);
    // A one-element line minus its element, plus width elements. If frame is 10, a one-element
    // line totals 30 and a two-element one 34, then element is 4 and lineSize is 16 + 4 * width,
    // so 336 for 80 columns.
    const qint64 lineSize = one->Bytes(1) - frame - element + element * width;
    // Matched symbols take their rows of samples per line from rows of elements made for them.
    const int rowsPerLine = IsMatched() ? 1 : one->RowsPerLine();
    // Rounded up: 25 rows at 2 rows per line make 13 lines.
    const qint64 lines = (height + rowsPerLine - 1) / rowsPerLine;
    return m_page.Before(lineEnd).size() + frame + lineSize * lines + m_page.After(lineEnd).size();
}

// Runs the whole conversion into a counting sink, so the count is exact for every formatter.
// Returns -1 on any failure.
qint64 CPictureConverter::MeasureOutput(const QString &picturePath, const QByteArray &lineEnd)
{
    PictureSource source;
    if (!OpenWithValidMode(source, picturePath))
        return -1;
    CountingSink sink(lineEnd);
    return Convert(source, sink) ? sink.Bytes() : -1;
}

int CPictureConverter::SetMode(int mode)
{
    m_mode = mode;
    return 1;
}

int CPictureConverter::SetFillFromText(const QByteArray &utf8)
{
    // An empty text, or one that is not valid UTF-8, is refused. The decoded string is used only
    // for that check.
    if (utf8.isEmpty())
        return 0;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(utf8);
    if (decoder.hasError())
        return 0;
    // The fill keeps only the first Utf8::SequenceLength bytes of the text, measured from its
    // start.
    const auto *first = reinterpret_cast<const uchar *>(utf8.constData());
    m_fill = utf8.left(Utf8::SequenceLength(first, first + utf8.size()));
    return 1;
}

int CPictureConverter::Open(PictureSource &source, const QString &picturePath)
{
    // Clears the last warning, so a failed open does not report an old one.
    m_warning.clear();
    if (!source.Open(picturePath, m_decoding)) {
        m_error = source.Error();
        return 0;
    }
    // A frame number above FirstFrame counts from 1 and must exist. Asking for frame 5 of a
    // 3-frame picture fails with "no frame 5: the picture has 3 frames"; frame 3 selects index 2.
    if (m_frames > FirstFrame) {
        if (m_frames > source.FrameCount()) {
            return Fail(DecodeFailure::Unsupported,
                        QStringLiteral("no frame %1: the picture has %2")
                            .arg(m_frames)
                            .arg(source.FrameCount() == 1
                                     ? QStringLiteral("one frame")
                                     : QStringLiteral("%1 frames").arg(source.FrameCount())));
        }
        if (!source.SelectFrame(m_frames - 1)) {
            m_error = source.Error();
            return 0;
        }
    }
    return 1;
}

int CPictureConverter::OpenWithValidMode(PictureSource &source, const QString &picturePath)
{
    // Resets the error first, so a success does not carry an earlier failure.
    m_error = DecodeError();
    // Only the four known modes are converted. Any other number fails here, before the picture is
    // opened.
    if (!IsValidMode(m_mode))
        return Fail(DecodeFailure::Unsupported, QStringLiteral("unknown output mode %1").arg(m_mode));
    return Open(source, picturePath);
}

int CPictureConverter::ConvertToFile(const QString &picturePath, const QString &outputPath)
{
    PictureSource source;
    if (!OpenWithValidMode(source, picturePath))
        return 0;
    FileSink sink(outputPath);
    return Convert(source, sink);
}

int CPictureConverter::ConvertToStream(const QString &picturePath, int fd, const QString &name)
{
    PictureSource source;
    if (!OpenWithValidMode(source, picturePath))
        return 0;
    StreamSink sink(fd, name);
    return Convert(source, sink);
}

// Converts the path kept by the constructor. m_loaded follows the latest result, so a failed
// conversion marks the converter as not loaded. Here the mode is checked only after the picture
// opens, and out is cleared on a bad mode.
int CPictureConverter::ConvertToString(QByteArray &out)
{
    m_error = DecodeError();
    PictureSource source;
    if (!Open(source, m_path)) {
        m_loaded = 0;
        return 0;
    }
    if (!IsValidMode(m_mode)) {
        out.clear();
        m_loaded = Fail(DecodeFailure::Unsupported, QStringLiteral("unknown output mode %1").arg(m_mode));
        return 0;
    }
    StringSink sink(out);
    // The whole output is held in memory: it has to fit beside the decode.
    m_loaded = Convert(source, sink, MemoryBudget::ForDecoding());
    return m_loaded;
}

// Picks the largest of 8, 4 and 2 that still leaves the decode at least the output size both ways,
// so the area scaler only ever shrinks. For 4000x3000 to 400x300: 400 * 8 = 3200 <= 4000 and 300 *
// 8 = 2400 <= 3000, so 8.
int CPictureConverter::DecodeScaleFor(int sourceWidth, int sourceHeight, int outputWidth, int outputHeight)
{
    for (int factor : {8, 4, 2}) {
        if (qint64(outputWidth) * factor <= sourceWidth && qint64(outputHeight) * factor <= sourceHeight)
            return factor;
    }
    return 1;
}

// Leaves scaler empty when the picture already gives one sample per output cell at the output
// size. Otherwise it asks the source for a scaled-down decode and lets AreaScaler reduce the rest.
void CPictureConverter::PrepareScaler(PictureSource &source, std::optional<AreaScaler> &scaler,
                                      int sampleColumns, int sampleRows) const
{
    const int pictureWidth = source.Width();
    const int pictureHeight = source.Height();
    const QSize cells = OutputSizeFor(pictureWidth, pictureHeight);
    const QSize size(cells.width() * sampleColumns, cells.height() * sampleRows);
    if (size == QSize(pictureWidth, pictureHeight) && sampleColumns * sampleRows == 1)
        return;
    int factor = DecodeScaleFor(pictureWidth, pictureHeight, size.width(), size.height());
    // The source may settle on a factor other than the one asked; the scaler is built with the
    // factor it returns.
    if (factor > 1)
        factor = source.ScaleDown(factor);
    scaler.emplace(source, pictureWidth, pictureHeight, factor, size.width(), size.height());
}

std::unique_ptr<TextFormatter>
CPictureConverter::MakeFormatter(int width, int height, const QByteArray &lineEnd, bool onePerPixel) const
{
    // Shapes in txt mode are drawn as on a terminal without colours.
    if (m_mode == Ansi || (m_mode == Txt && m_ansi.IsMatched()))
        return std::make_unique<AnsiFormatter>(m_ansi, width, lineEnd);
    if (m_mode == Txt) {
        auto formatter = std::make_unique<TxtFormatter>(lineEnd, width, height);
        formatter->SetInvertedRamp(m_invertedRamp);
        return formatter;
    }
    // Html text draws shapes only for ASCII symbols (see IsMatched). Table mode and plain html
    // text go to RowFormatter.
    if (m_mode == HtmlText && IsMatched())
        return std::make_unique<HtmlShapeFormatter>(m_fontSize, lineEnd, width, height, onePerPixel);
    return RowFormatter::For(m_mode, m_fill, m_fontSize, lineEnd, width, height);
}

bool CPictureConverter::IsMatched() const
{
    // Html text takes ASCII shapes only; the other sets are the terminal's.
    if (m_mode == HtmlText)
        return m_ansi.symbols == AnsiStyle::Symbols::Ascii;
    return (m_mode == Ansi || m_mode == Txt) && m_ansi.IsMatched();
}

bool CPictureConverter::HasFixedSize() const
{
    // Every frame's output is counted only by making it: the CSS animation's text depends on the
    // delays.
    return m_frames != AllFrames && MakeFormatter(1, 1, QByteArrayLiteral("\n"))->HasFixedSize();
}

// m_written is reset first, so a failure reports zero. Any bad_alloc while writing becomes an
// out-of-memory failure. On any failure the sink is told to Abort.
int CPictureConverter::Convert(PictureSource &source, OutputSink &sink, qint64 maxBytes)
{
    m_written = 0;
    bool written = false;
    try {
        written = Write(source, sink, maxBytes, m_frames == AllFrames);
    } catch (const std::bad_alloc &) {
        Fail(DecodeFailure::OutOfMemory);
    }
    if (!written) {
        sink.Abort();
        return 0;
    }
    // The source's warning is taken only when the conversion succeeds.
    m_warning = source.Warning();
    return 1;
}

// Works out sizes and the total byte count, and checks the total against maxBytes before anything
// is written. It then writes the page and animation wrappers around each frame's lines. A negative
// maxBytes means no limit.
bool CPictureConverter::Write(PictureSource &source, OutputSink &sink, qint64 maxBytes, bool allFrames)
{
    // Matched symbols draw each element (a terminal cell) from several samples each way.
    // Html's shapes of one element per pixel are flat cells, each drawn from its pixel alone.
    const bool onePerPixel = m_mode == HtmlText && OutputSizeFor(source.Width(), source.Height()) ==
                                                       QSize(source.Width(), source.Height());
    const bool matched = IsMatched() && !onePerPixel;
    const int sampleColumns = matched ? m_ansi.SampleColumns() : 1;
    const int sampleRows = matched ? m_ansi.SampleRows() : 1;
    std::optional<AreaScaler> scaler;
    PrepareScaler(source, scaler, sampleColumns, sampleRows);
    // A matched row holds sampleColumns samples per cell, so dividing gives the cells: 160 samples
    // at 2 per cell make 80 cells.
    const int rowWidth = scaler ? scaler->Width() : source.Width();
    const int width = rowWidth / sampleColumns;
    const int height = scaler ? scaler->Height() : source.Height();
    const QByteArray lineEnd = sink.LineEnd();
    const std::unique_ptr<TextFormatter> formatter = MakeFormatter(width, height, lineEnd, onePerPixel);
    const int rowsPerLine = formatter->RowsPerLine();
    // Rounded up, so a last, partial line still counts: 25 rows at 2 rows per line make 13 lines.
    const qint64 lines = (qint64(height) + rowsPerLine - 1) / rowsPerLine;

    // Every frame of an animation goes out in the same size, each in what its mode puts around
    // it: a CSS animation's frames in html and table, a line holding a form feed after each in
    // txt, the cursor moved back up before each but the first on a terminal.
    const int frames = allFrames ? source.FrameCount() : 1;
    std::optional<CssAnimation> animation;
    QByteArray start;      // before the first frame
    QByteArray end;        // after the last
    QByteArray between;    // before every frame but the first
    QByteArray frameAfter; // after every frame
    if (frames > 1) {
        if (m_mode == Txt) {
            frameAfter = '\f' + lineEnd;
        } else if (m_mode == Ansi) {
            start = AnsiCursor::Hide();
            between = AnsiCursor::Up(int(lines));
            end = AnsiFormatter::Reset() + AnsiCursor::Show();
        } else {
            animation.emplace(ShownDelays(source), source.LoopCount());
            start = animation->Before(lineEnd);
            end = animation->After(lineEnd);
            frameAfter = animation->FrameAfter(lineEnd);
        }
    }
    // The formatter's header goes before every frame, after whatever the animation or cursor puts
    // there.
    const auto frameBefore = [&](int frame) {
        return (animation   ? animation->FrameBefore(frame, lineEnd)
                : frame > 0 ? between
                            : QByteArray()) +
               formatter->Header();
    };
    // Exact for formats of fixed-size elements, else the most the lines can take.
    qint64 total = m_page.Before(lineEnd).size() + start.size() + end.size() + m_page.After(lineEnd).size();
    // Bytes(lines) is taken to include the header, so the header is subtracted from frameBefore to
    // count it once per frame.
    for (int frame = 0; frame < frames; ++frame)
        total += frameBefore(frame).size() - formatter->Header().size() + formatter->Bytes(lines) +
                 frameAfter.size();
    // Reported in MB of 1000000 bytes, the need rounded up and the room rounded down. Needing
    // 2500001 bytes with 2000000 available says "needs 3 MB, 2 MB available".
    if (maxBytes >= 0 && total > maxBytes) {
        constexpr qint64 MB = 1000 * 1000;
        return Fail(DecodeFailure::TooLarge,
                    QStringLiteral("too large to convert in memory: needs %1 MB, %2 MB available")
                        .arg((total + MB - 1) / MB)
                        .arg(maxBytes / MB));
    }
    const QByteArray before = m_page.Before(lineEnd) + start;
    const QByteArray after = end + m_page.After(lineEnd);
    // The sink learns the expected total before anything is appended.
    if (!sink.Begin(total) || !sink.Append(before))
        return SinkFailed(sink);
    qint64 bytes = before.size();
    // The rows of one line: the source's next row replaces the one before, so all but the last
    // are kept aside.
    std::vector<std::vector<uchar>> kept(size_t(rowsPerLine - 1), std::vector<uchar>(size_t(rowWidth) * 3));
    // Row pointers handed to the formatter. Only the first count of them are valid for a line.
    std::vector<const uchar *> rows(static_cast<size_t>(rowsPerLine));
    for (int frame = 0; frame < frames; ++frame) {
        // Each later frame is selected anew and gets a scaler prepared for it.
        if (frame > 0) {
            if (!source.SelectFrame(frame))
                return FailFromSource(source);
            scaler.reset();
            PrepareScaler(source, scaler, sampleColumns, sampleRows);
        }
        const QByteArray opening = frameBefore(frame);
        if (!sink.Append(opening))
            return SinkFailed(sink);
        bytes += opening.size();
        for (int y = 0; y < height; y += rowsPerLine) {
            // The cancel flag is checked once per output line.
            if (m_decoding.cancel && m_decoding.cancel->load(std::memory_order_relaxed))
                return Fail(DecodeFailure::Cancelled);
            const int count = std::min(rowsPerLine, height - y);
            for (int i = 0; i < count; ++i) {
                const uchar *row = scaler ? scaler->NextRow() : source.NextRow();
                if (!row)
                    return FailFromSource(source);
                if (i + 1 < count) {
                    std::copy(row, row + size_t(rowWidth) * 3, kept[size_t(i)].begin());
                    row = kept[size_t(i)].data();
                }
                rows[size_t(i)] = row;
            }
            formatter->FormatLine(rows.data(), count);
            // Stores the lines done so far, counted from 1. After the line that starts at y = 4
            // with 2 rows per line, it holds 3. RowProgress reads this counter.
            if (m_rowsDone)
                m_rowsDone->store(y / rowsPerLine + 1, std::memory_order_relaxed);
            // Lines collect in the formatter and go to the sink when it reports Full, or after the
            // frame's last line.
            if (formatter->Full() || y + rowsPerLine >= height) {
                const QByteArrayView block = formatter->Lines();
                if (!sink.Append(block.data(), block.size()))
                    return SinkFailed(sink);
                bytes += block.size();
                formatter->Clear();
            }
        }
        const QByteArray closing = formatter->Footer() + frameAfter;
        if (!sink.Append(closing))
            return SinkFailed(sink);
        bytes += closing.size();
    }
    if (!sink.Append(after) || !sink.Finish())
        return SinkFailed(sink);
    // Counts every byte appended, the page's closing text included.
    m_written = bytes + after.size();
    return true;
}

// One delay per frame, with at least one entry even when FrameCount is zero or less.
std::vector<int> CPictureConverter::ShownDelays(const PictureSource &source)
{
    std::vector<int> delays(size_t(std::max(source.FrameCount(), 1)));
    for (size_t i = 0; i < delays.size(); ++i)
        delays[i] = source.Frame(int(i)).ShownMs();
    return delays;
}

int CPictureConverter::SetFrames(int frames)
{
    // Accepts frame numbers from 1 upward, or AllFrames.
    if (frames < 1 && frames != AllFrames)
        return 0;
    m_frames = frames;
    return 1;
}

// Lines one frame's output takes, rounded up. With matched symbols, each output row is one line.
int CPictureConverter::OutputLines(const PictureSource &source) const
{
    const QSize size = OutputSizeFor(source.Width(), source.Height());
    // Matched symbols take their rows of samples per line from rows of elements made for them.
    const bool matched = IsMatched();
    const int rowsPerLine = matched ? 1 : MakeFormatter(1, 1, QByteArrayLiteral("\n"))->RowsPerLine();
    return (size.height() + rowsPerLine - 1) / rowsPerLine;
}

int CPictureConverter::OpenFrames(const QString &picturePath)
{
    m_held = std::make_unique<PictureSource>();
    // A failed open drops the held source, so RenderFrame then returns 0.
    if (!OpenWithValidMode(*m_held, picturePath)) {
        m_held.reset();
        return 0;
    }
    return 1;
}

// Makes frame index into out as a single frame, with no byte limit. out is emptied first.
int CPictureConverter::RenderFrame(int index, QByteArray &out)
{
    out.resize(0);
    if (!m_held)
        return 0;
    StringSink sink(out);
    bool written = false;
    try {
        written = m_held->SelectFrame(index) ? Write(*m_held, sink, -1, false) : FailFromSource(*m_held);
    } catch (const std::bad_alloc &) {
        Fail(DecodeFailure::OutOfMemory);
    }
    return written ? 1 : 0;
}

bool CPictureConverter::Fail(DecodeFailure failure, const QString &text)
{
    m_error = DecodeError::Of(failure, text);
    return false;
}

bool CPictureConverter::FailFromSource(const PictureSource &source)
{
    // A source that stopped because the cancel flag was set is reported as cancelled, not with its
    // own error.
    if (m_decoding.cancel && m_decoding.cancel->load())
        return Fail(DecodeFailure::Cancelled);
    m_error = source.Error();
    return false;
}

// The sink's error text is kept as an unwritable failure.
bool CPictureConverter::SinkFailed(const OutputSink &sink)
{
    return Fail(DecodeFailure::Unwritable, sink.ErrorString());
}
