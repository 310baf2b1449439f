/*
 * Decodes a picture once through PictureSource and keeps only the output's packed R, G, B pixels,
 * reducing it row by row with AreaScaler when the settings' size rule gives another size. Html()
 * and Rgb() then clip a window to the picture and read it straight from the kept pixels: Html()
 * through a RowFormatter built for that window, Rgb() as raw bytes. Until Open() succeeds there
 * are no pixels, so Html() gives only the mode's frame and Rgb() an empty array. FitsInMemory()
 * checks a size at three bytes a pixel against a budget.
 */
#include "PreviewPicture.h"

#include "AreaScaler.h"
#include "CPictureConverter.h"
#include "MemoryBudget.h"
#include "OutputMode.h"
#include "PictureSource.h"
#include "RowFormatter.h"

#include <QFile>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

namespace {
const QByteArray LineEnd = QByteArrayLiteral("\n");
const QByteArray PreStart = QByteArrayLiteral("<pre style=\"font-size:10px;\">");
const QByteArray PreEnd = QByteArrayLiteral("</pre>");
} // namespace

// Fill and font size come from a converter set up by the same settings, so the preview's elements
// match those of a real conversion.
PreviewPicture::PreviewPicture(const ConversionSettings &settings)
    : m_mode(settings.mode), m_sizeRule(settings.SizeRule())
{
    m_decoding.maxPixels = settings.maxPixels;
    // The converter's own rules for the fill and the font size.
    CPictureConverter converter;
    settings.ApplyTo(converter);
    m_fill = converter.Fill();
    m_fontSize = converter.FontSize();
}

int PreviewPicture::Open(const QString &path, const std::atomic_bool *cancel)
{
    // Everything from an earlier picture is dropped first, so a failed Open() leaves no pixels and
    // no size behind.
    m_error = DecodeError();
    m_pixels.reset();
    m_width = m_height = 0;
    // Only these three modes are formatted; any other fails here, before the file is touched.
    if (m_mode != HtmlText && m_mode != HtmlTable && m_mode != Txt) {
        Fail(DecodeFailure::Unsupported, QStringLiteral("unknown output mode %1").arg(m_mode));
        return 0;
    }
    PictureSource source;
    // A resized row may take many of the picture's rows: the decoder watches the flag too.
    DecodeOptions options = m_decoding;
    // The flag goes into a copy, so m_decoding keeps no pointer to the caller's flag after Open()
    // returns.
    options.cancel = cancel;
    if (!source.Open(path, options)) {
        m_error = source.Error();
        return 0;
    }
    // Only the output's pixels are kept: a resized picture is reduced row by row as it decodes.
    const QSize size = m_sizeRule.For({source.Width(), source.Height()});
    // Without a scaler the rows come straight from the source; with one, each NextRow() is one
    // output row drawn from several source rows.
    std::optional<AreaScaler> scaler;
    if (size != QSize(source.Width(), source.Height()))
        scaler.emplace(source, size.width(), size.height());
    const qsizetype stride = qsizetype(size.width()) * 3;
    // For an output of 200 x 100 the stride is 600 bytes and 60000 bytes are asked for; nothrow
    // turns a failed allocation into a null pointer, reported as OutOfMemory.
    std::unique_ptr<uchar[]> pixels(new (std::nothrow) uchar[size_t(stride) * size_t(size.height())]);
    if (!pixels) {
        Fail(DecodeFailure::OutOfMemory);
        return 0;
    }
    for (int y = 0; y < size.height(); ++y) {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            Fail(DecodeFailure::Cancelled);
            return 0;
        }
        // The row is read from the scaler when there is one, otherwise from the source.
        const uchar *row = scaler ? scaler->NextRow() : source.NextRow();
        if (row == nullptr) {
            // The flag is checked again so that a row lost to cancelling is reported as Cancelled,
            // not as a decode error.
            if (cancel && cancel->load())
                Fail(DecodeFailure::Cancelled);
            else
                m_error = source.Error();
            return 0;
        }
        std::memcpy(pixels.get() + stride * y, row, size_t(stride));
    }
    // Size and pixels are set only after every row is copied, so a picture that fails halfway
    // never becomes visible.
    m_width = size.width();
    m_height = size.height();
    m_pixels = std::move(pixels);
    return 1;
}

QByteArray PreviewPicture::Html(int firstRow, int rowCount, int firstColumn, int columnCount) const
{
    // Each bound is clipped into the picture: with 100 rows, firstRow 90 and rowCount 50 give 10
    // rows; firstRow 150 becomes 100 with 0 rows; negatives become 0.
    firstRow = qBound(0, firstRow, m_height);
    firstColumn = qBound(0, firstColumn, m_width);
    rowCount = qBound(0, rowCount, m_height - firstRow);
    columnCount = qBound(0, columnCount, m_width - firstColumn);
    // Null when nothing is decoded; Format() then writes only the header and footer.
    const uchar *start =
        m_pixels ? m_pixels.get() + (qsizetype(firstRow) * m_width + firstColumn) * 3 : nullptr;
    // The stride is a whole picture row, so each of the window's rows is read from its place in
    // the full picture.
    return Format(start, qsizetype(m_width) * 3, rowCount, columnCount);
}

QByteArray PreviewPicture::Rgb(int firstRow, int rowCount, int firstColumn, int columnCount) const
{
    firstRow = qBound(0, firstRow, m_height);
    firstColumn = qBound(0, firstColumn, m_width);
    rowCount = qBound(0, rowCount, m_height - firstRow);
    columnCount = qBound(0, columnCount, m_width - firstColumn);
    if (!m_pixels)
        return {};
    const qsizetype rowBytes = qsizetype(columnCount) * 3;
    // The window's rows are packed without gaps: 10 columns by 4 rows give 120 bytes.
    QByteArray out(rowBytes * rowCount, Qt::Uninitialized);
    for (int y = 0; y < rowCount; ++y)
        std::memcpy(out.data() + y * rowBytes,
                    m_pixels.get() + ((qsizetype(firstRow) + y) * m_width + firstColumn) * 3,
                    size_t(rowBytes));
    return out;
}

QByteArray PreviewPicture::SampleHtml(int rows, int columns) const
{
    // The first row as wide as asked and the other rows one element wide: the same extent as the
    // full block, for a fraction of its elements.
    rows = qMax(rows, 0);
    columns = qMax(columns, 0);
    // Three bytes more than a row of columns, so the buffer holds at least one pixel even when
    // columns is 0.
    const std::vector<uchar> black(size_t(columns) * 3 + 3, 0);
    const std::unique_ptr<RowFormatter> wide =
        RowFormatter::For(m_mode, m_fill, m_fontSize, LineEnd, columns, 1, 1);
    const std::unique_ptr<RowFormatter> narrow =
        RowFormatter::For(m_mode, m_fill, m_fontSize, LineEnd, qMin(columns, 1), 1, 1);
    // Each formatter formats a black row so that its Block() holds finished elements before it is
    // copied.
    wide->FormatRow(0, black.data());
    narrow->FormatRow(0, black.data());
    const bool text = m_mode == Txt;
    QByteArray html;
    if (text)
        html += PreStart;
    html += wide->Header();
    // Only the first row is full width; the others are one element wide. rows 3 and columns 50
    // give one 50-element row, then two one-element rows.
    if (rows > 0)
        html.append(wide->Block(), wide->RowSize());
    const QByteArray row(narrow->Block(), narrow->RowSize());
    for (int y = 1; y < rows; ++y)
        html += row;
    html += wide->Footer();
    if (text)
        html += PreEnd;
    return html;
}

QByteArray PreviewPicture::Format(const uchar *pixels, qsizetype stride, int rows, int columns) const
{
    // An empty window still gets the mode's frame, as an empty picture would.
    const std::unique_ptr<RowFormatter> formatter =
        RowFormatter::For(m_mode, m_fill, m_fontSize, LineEnd, columns, rows, 1);
    QByteArray html;
    const QByteArray header = formatter->Header();
    const QByteArray footer = formatter->Footer();
    const bool text = m_mode == Txt;
    // Reserves the exact final length (frame, header, rows times RowSize(), footer), so the
    // appends below never reallocate.
    html.reserve((text ? PreStart.size() + PreEnd.size() : 0) + header.size() + formatter->RowSize() * rows +
                 footer.size());
    if (text)
        html += PreStart;
    html += header;
    // With no pixels the loop does nothing and only the frame is returned.
    for (int y = 0; y < rows && pixels != nullptr; ++y) {
        formatter->FormatRow(0, pixels + stride * y);
        html.append(formatter->Block(), formatter->RowSize());
    }
    html += footer;
    if (text)
        html += PreEnd;
    return html;
}

void PreviewPicture::Fail(DecodeFailure failure, const QString &text)
{
    m_error = DecodeError::Of(failure, text);
}

// A one-off object with no cancel flag and the machine's memory budget; html is left untouched
// when the picture does not open.
int PreviewPicture::BuildHtml(const QString &path, const ConversionSettings &settings, QByteArray &html)
{
    PreviewPicture picture(settings);
    if (!picture.Open(path))
        return 0;
    html = picture.Html();
    return 1;
}

int PreviewPicture::FitsInMemory(qint64 width, qint64 height, qint64 availableBytes, QString &reason)
{
    // 20000 x 20000 needs 1200000000 bytes, more than 1 GiB (1073741824), so against MaxPixelBytes
    // it is refused. A negative budget counts as unknown and anything fits.
    const qint64 needed = width * height * 3;
    if (availableBytes < 0 || needed <= availableBytes) {
        reason.clear();
        return 1;
    }
    reason = DecodeFailureText::TooLarge(needed, availableBytes);
    return 0;
}

int PreviewPicture::FitsInMemory(qint64 width, qint64 height, QString &reason)
{
    // The decoders' own budget, and never more than MaxPixelBytes: the preview keeps every pixel
    // while it is open, and a few hundred bytes may declare billions of them.
    qint64 available = MemoryBudget::ForDecoding();
    // ForDecoding() gives the largest qint64 when free memory cannot be read, so the cap also
    // applies then: a budget of 8 GiB is cut to 1 GiB.
    if (available < 0 || available > MaxPixelBytes)
        available = MaxPixelBytes;
    return FitsInMemory(width, height, available, reason);
}
