#include "CPictureConverter.h"

#include "AnsiFormatter.h"
#include "AreaScaler.h"
#include "CountingSink.h"
#include "FileSink.h"
#include "MemoryBudget.h"
#include "PictureSource.h"
#include "RowFormatter.h"
#include "StreamSink.h"
#include "StringSink.h"
#include "Utf8.h"

#include <QStringDecoder>
#include <new>
#include <optional>

namespace {

bool IsValidMode(int mode)
{
    return mode == HtmlText || mode == HtmlTable || mode == Txt;
}

} // namespace

CPictureConverter::CPictureConverter() = default;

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
    if (width < 0 || height < 0 || (width == 0) != (height == 0))
        return 0;
    m_outputWidth = width;
    m_outputHeight = height;
    return 1;
}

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
    // Every element has the same length, so rows of one and two elements give the row's fixed part
    // and the element's length without laying out a row of the real width.
    const RowFormatter one(m_mode, m_fill, m_fontSize, lineEnd, 1, 1, 0);
    const RowFormatter two(m_mode, m_fill, m_fontSize, lineEnd, 2, 1, 0);
    const qint64 element = two.RowSize() - one.RowSize();
    const qint64 rowSize = one.RowSize() - element + element * width;
    return m_page.Before(lineEnd).size() + one.Header().size() + rowSize * height + one.Footer().size() +
           m_page.After(lineEnd).size();
}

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
    if (utf8.isEmpty())
        return 0;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(utf8);
    if (decoder.hasError())
        return 0;
    const auto *first = reinterpret_cast<const uchar *>(utf8.constData());
    m_fill = utf8.left(Utf8::SequenceLength(first, first + utf8.size()));
    return 1;
}

int CPictureConverter::Open(PictureSource &source, const QString &picturePath)
{
    source.SetCancelFlag(m_cancel);
    source.SetApplyOrientation(m_applyOrientation);
    source.SetBackground(m_background);
    source.SetMaxPixels(m_maxPixels);
    source.SetKeepDamaged(m_keepDamaged);
    m_warning.clear();
    if (!source.Open(picturePath)) {
        Fail(source.Failure() == DecodeFailure::None ? DecodeFailure::NotAPicture : source.Failure(),
             source.ErrorString());
        return 0;
    }
    return 1;
}

int CPictureConverter::OpenWithValidMode(PictureSource &source, const QString &picturePath)
{
    m_error.clear();
    m_failure = DecodeFailure::None;
    if (!IsValidMode(m_mode)) {
        m_error = QStringLiteral("unknown output mode %1").arg(m_mode);
        return 0;
    }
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

int CPictureConverter::ConvertToString(QByteArray &out)
{
    m_error.clear();
    m_failure = DecodeFailure::None;
    PictureSource source;
    if (!Open(source, m_path)) {
        m_loaded = 0;
        return 0;
    }
    if (!IsValidMode(m_mode)) {
        out.clear();
        m_error = QStringLiteral("unknown output mode %1").arg(m_mode);
        m_loaded = 0;
        return 0;
    }
    StringSink sink(out);
    // The whole output is held in memory: it has to fit beside the decode.
    m_loaded = Convert(source, sink, MemoryBudget::ForDecoding());
    return m_loaded;
}

int CPictureConverter::DecodeScaleFor(int sourceWidth, int sourceHeight, int outputWidth, int outputHeight)
{
    for (int factor : {8, 4, 2}) {
        if (qint64(outputWidth) * factor <= sourceWidth && qint64(outputHeight) * factor <= sourceHeight)
            return factor;
    }
    return 1;
}

void CPictureConverter::PrepareScaler(PictureSource &source, std::optional<AreaScaler> &scaler) const
{
    const int pictureWidth = source.Width();
    const int pictureHeight = source.Height();
    const QSize size = OutputSizeFor(pictureWidth, pictureHeight);
    if (size == QSize(pictureWidth, pictureHeight))
        return;
    int factor = DecodeScaleFor(pictureWidth, pictureHeight, size.width(), size.height());
    if (factor > 1)
        factor = source.ScaleDown(factor);
    scaler.emplace(source, pictureWidth, pictureHeight, factor, size.width(), size.height());
}

int CPictureConverter::Convert(PictureSource &source, OutputSink &sink, qint64 maxBytes)
{
    if (m_ansi)
        return ConvertForTerminal(source, sink);
    m_written = 0;
    try {
        std::optional<AreaScaler> scaler;
        PrepareScaler(source, scaler);
        const int width = scaler ? scaler->Width() : source.Width();
        const int height = scaler ? scaler->Height() : source.Height();
        RowFormatter formatter(m_mode, m_fill, m_fontSize, sink.LineEnd(), width, height);
        formatter.SetInvertedRamp(m_invertedRamp);
        const QByteArray header = m_page.Before(sink.LineEnd()) + formatter.Header();
        const QByteArray footer = formatter.Footer() + m_page.After(sink.LineEnd());
        const qsizetype total = header.size() + formatter.RowSize() * height + footer.size();
        if (maxBytes >= 0 && total > maxBytes) {
            constexpr qint64 MB = 1000 * 1000;
            m_error = QStringLiteral("too large to convert in memory: needs %1 MB, %2 MB available")
                          .arg((total + MB - 1) / MB)
                          .arg(maxBytes / MB);
            return 0;
        }
        if (!sink.Begin(total) || !sink.Append(header)) {
            m_error = sink.ErrorString();
            sink.Abort();
            return 0;
        }
        int filled = 0; // rows formatted into the block and not yet written
        for (int y = 0; y < height; ++y) {
            if (m_cancel && m_cancel->load(std::memory_order_relaxed)) {
                Fail(DecodeFailure::Cancelled);
                sink.Abort();
                return 0;
            }
            const uchar *row = scaler ? scaler->NextRow() : source.NextRow();
            if (!row) {
                FailFromSource(source);
                sink.Abort();
                return 0;
            }
            formatter.FormatRow(filled++, row);
            if (m_rowsDone)
                m_rowsDone->store(y + 1, std::memory_order_relaxed);
            if (filled == formatter.BlockRows() || y == height - 1) {
                if (!sink.Append(formatter.Block(), formatter.RowSize() * filled)) {
                    m_error = sink.ErrorString();
                    sink.Abort();
                    return 0;
                }
                filled = 0;
            }
        }
        if (!sink.Append(footer) || !sink.Finish()) {
            m_error = sink.ErrorString();
            sink.Abort();
            return 0;
        }
        m_written = total;
        m_warning = source.Warning();
    } catch (const std::bad_alloc &) {
        Fail(DecodeFailure::OutOfMemory);
        sink.Abort();
        return 0;
    }
    return 1;
}

void CPictureConverter::Fail(DecodeFailure failure, const QString &text)
{
    m_failure = failure;
    m_error = text.isEmpty() ? DecodeFailureText::For(failure) : text;
}

void CPictureConverter::FailFromSource(const PictureSource &source)
{
    if (m_cancel && m_cancel->load())
        Fail(DecodeFailure::Cancelled);
    else
        Fail(source.Failure(), source.ErrorString());
}

int CPictureConverter::ConvertForTerminal(PictureSource &source, OutputSink &sink)
{
    m_written = 0;
    try {
        std::optional<AreaScaler> scaler;
        PrepareScaler(source, scaler);
        const int width = scaler ? scaler->Width() : source.Width();
        const int height = scaler ? scaler->Height() : source.Height();
        AnsiFormatter formatter(*m_ansi, width, sink.LineEnd());
        const int rowsPerLine = formatter.RowsPerLine();
        const qint64 lines = (qint64(height) + rowsPerLine - 1) / rowsPerLine;
        // Lines are gathered into blocks of about this size before they go to the sink.
        constexpr qsizetype BlockBytes = qsizetype(64) << 10;
        if (!sink.Begin(qint64(formatter.MaxLineBytes()) * lines)) {
            m_error = sink.ErrorString();
            sink.Abort();
            return 0;
        }
        QByteArray block;
        block.reserve(BlockBytes + formatter.MaxLineBytes());
        std::vector<uchar> upper(size_t(width) * 3);
        qint64 total = 0;
        for (int y = 0; y < height; y += rowsPerLine) {
            if (m_cancel && m_cancel->load(std::memory_order_relaxed)) {
                Fail(DecodeFailure::Cancelled);
                sink.Abort();
                return 0;
            }
            const uchar *row = scaler ? scaler->NextRow() : source.NextRow();
            const uchar *lower = nullptr;
            if (row && rowsPerLine == 2 && y + 1 < height) {
                // The next row replaces this one's pixels: the upper half is kept aside.
                std::copy(row, row + upper.size(), upper.begin());
                row = upper.data();
                lower = scaler ? scaler->NextRow() : source.NextRow();
                if (!lower)
                    row = nullptr;
            }
            if (!row) {
                FailFromSource(source);
                sink.Abort();
                return 0;
            }
            formatter.AppendLine(block, row, lower);
            // Lines, as the terminal shows them (two rows of elements each with half blocks).
            if (m_rowsDone)
                m_rowsDone->store((std::min(y + rowsPerLine, height) + rowsPerLine - 1) / rowsPerLine,
                                  std::memory_order_relaxed);
            if (block.size() >= BlockBytes || y + rowsPerLine >= height) {
                if (!sink.Append(block)) {
                    m_error = sink.ErrorString();
                    sink.Abort();
                    return 0;
                }
                total += block.size();
                block.resize(0);
            }
        }
        if (!sink.Finish()) {
            m_error = sink.ErrorString();
            sink.Abort();
            return 0;
        }
        m_written = total;
    } catch (const std::bad_alloc &) {
        Fail(DecodeFailure::OutOfMemory);
        sink.Abort();
        return 0;
    }
    return 1;
}
