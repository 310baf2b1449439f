#include "CPictureConverter.h"

#include "FileSink.h"
#include "MemoryBudget.h"
#include "PictureSource.h"
#include "RowFormatter.h"
#include "StreamSink.h"
#include "StringSink.h"

#include <QStringDecoder>
#include <new>

namespace {

bool IsValidMode(int mode)
{
    return mode == HtmlText || mode == HtmlTable || mode == Txt;
}

// Bytes of the UTF-8 sequence that starts with lead (the text is known to be valid).
qsizetype SequenceLength(uchar lead)
{
    if (lead < 0x80)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    return 4;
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
    m_fill = utf8.left(SequenceLength(static_cast<uchar>(utf8.front())));
    return 1;
}

int CPictureConverter::Open(PictureSource &source, const QString &picturePath)
{
    source.SetCancelFlag(m_cancel);
    if (!source.Open(picturePath)) {
        m_error = source.ErrorString();
        if (m_error.isEmpty())
            m_error = QStringLiteral("not a picture");
        return 0;
    }
    return 1;
}

int CPictureConverter::ConvertToFile(const QString &picturePath, const QString &outputPath)
{
    m_error.clear();
    if (!IsValidMode(m_mode)) {
        m_error = QStringLiteral("unknown output mode %1").arg(m_mode);
        return 0;
    }
    PictureSource source;
    if (!Open(source, picturePath))
        return 0;
    FileSink sink(outputPath);
    return Convert(source, sink);
}

int CPictureConverter::ConvertToStream(const QString &picturePath, int fd, const QString &name)
{
    m_error.clear();
    if (!IsValidMode(m_mode)) {
        m_error = QStringLiteral("unknown output mode %1").arg(m_mode);
        return 0;
    }
    PictureSource source;
    if (!Open(source, picturePath))
        return 0;
    StreamSink sink(fd, name);
    return Convert(source, sink);
}

int CPictureConverter::ConvertToString(QByteArray &out)
{
    m_error.clear();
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

int CPictureConverter::Convert(PictureSource &source, OutputSink &sink, qint64 maxBytes)
{
    try {
        RowFormatter formatter(m_mode, m_fill, m_fontSize, sink.LineEnd(), source.Width(), source.Height());
        const QByteArray header = formatter.Header();
        const QByteArray footer = formatter.Footer();
        const qsizetype total = header.size() + formatter.RowSize() * source.Height() + footer.size();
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
        const int height = source.Height();
        int filled = 0; // rows formatted into the block and not yet written
        for (int y = 0; y < height; ++y) {
            if (m_cancel && m_cancel->load(std::memory_order_relaxed)) {
                m_error = QStringLiteral("cancelled");
                sink.Abort();
                return 0;
            }
            const uchar *row = source.NextRow();
            if (!row) {
                m_error = m_cancel && m_cancel->load() ? QStringLiteral("cancelled") : source.ErrorString();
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
    } catch (const std::bad_alloc &) {
        m_error = QStringLiteral("out of memory");
        sink.Abort();
        return 0;
    }
    return 1;
}
