#include "PictureSource.h"

#include "DecodeAheadRing.h"
#include "ExifOrientation.h"
#include "JpegRowDecoder.h"
#include "MemoryBudget.h"
#include "PngRowDecoder.h"
#include "QtRowDecoder.h"
#include "UprightRowDecoder.h"

#include <QFile>
#include <QImageReader>
#include <QMimeDatabase>
#include <algorithm>
#include <limits>

namespace {

// Blocks of rows the decoder may run ahead, and the bytes of one block: enough to keep both
// threads busy, small enough that memory does not depend on the picture.
constexpr int AheadBlocks = 4;
constexpr qsizetype BlockBytes = qsizetype(256) << 10;
constexpr int MaxBlockRows = 64;

void PrepareReader(QImageReader &reader)
{
    reader.setAllocationLimit(0);
    reader.setAutoTransform(false);
    reader.setDecideFormatFromContent(true);
}

// True when the reader can tell the size without decoding; otherwise the picture is decoded.
bool OpensAsPicture(QImageReader &reader, QSize *size)
{
    if (!reader.canRead())
        return false;
    QSize s = reader.size();
    if (!s.isValid()) {
        const QImage image = reader.read();
        if (image.isNull())
            return false;
        s = image.size();
    }
    if (size)
        *size = s;
    return true;
}

QByteArray Head(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(8) : QByteArray();
}

// The orientation tag as the decoder Open() chooses reads it: the row decoders' own for JPEG and
// PNG (Qt's PNG reader knows no eXIf chunk), Qt's reader's for the rest.
int StoredOrientation(const QString &path, QImageReader &reader)
{
    const QByteArray head = Head(path);
    std::unique_ptr<RowDecoder> decoder;
    if (JpegRowDecoder::Recognizes(head))
        decoder = std::make_unique<JpegRowDecoder>();
    else if (PngRowDecoder::Recognizes(head))
        decoder = std::make_unique<PngRowDecoder>();
    if (decoder)
        return decoder->Open(path) ? decoder->Orientation() : 1;
    return ExifOrientation::FromTransformation(reader.transformation());
}

QString FormatText(const QString &path)
{
    static const QString imagePrefix = QStringLiteral("image/");
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent);
    return type.isValid() && type.name().startsWith(imagePrefix) ? type.name() : QString();
}

} // namespace

PictureSource::PictureSource() = default;

PictureSource::~PictureSource()
{
    Close();
}

int PictureSource::TestLoad(const QString &path)
{
    QImageReader reader(path);
    PrepareReader(reader);
    return OpensAsPicture(reader, nullptr) ? 1 : 0;
}

int PictureSource::Info(const QString &path, PictureInfo &info, bool applyOrientation)
{
    // JPEG and PNG headers are read by the row decoders: no image plugin is loaded (Qt asks
    // every one of them about the file) and no MIME database, which costs more than the header.
    QByteArray head;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        head = file.read(8);
    file.close();
    std::unique_ptr<RowDecoder> decoder;
    QString formatText;
    if (JpegRowDecoder::Recognizes(head)) {
        decoder = std::make_unique<JpegRowDecoder>();
        formatText = QStringLiteral("image/jpeg");
    } else if (PngRowDecoder::Recognizes(head)) {
        decoder = std::make_unique<PngRowDecoder>();
        formatText = QStringLiteral("image/png");
    }
    if (decoder) {
        // Only the header is read: no memory is needed for pixels yet.
        decoder->SetMemoryBudget(std::numeric_limits<qint64>::max());
        if (decoder->Open(path)) {
            // The row decoders give the stored size and the orientation that turns it upright.
            QSize size(decoder->Width(), decoder->Height());
            if (applyOrientation && ExifOrientation::SwapsSides(decoder->Orientation()))
                size.transpose();
            info.width = static_cast<quint32>(std::max(size.width(), 0));
            info.height = static_cast<quint32>(std::max(size.height(), 0));
            info.formatText = formatText;
            return 1;
        }
    }
    QImageReader reader(path);
    PrepareReader(reader);
    QSize size;
    if (!OpensAsPicture(reader, &size))
        return 0;
    if (applyOrientation && ExifOrientation::SwapsSides(StoredOrientation(path, reader)))
        size.transpose();
    info.width = static_cast<quint32>(std::max(size.width(), 0));
    info.height = static_cast<quint32>(std::max(size.height(), 0));
    info.formatText = FormatText(path);
    return 1;
}

int PictureSource::Open(const QString &path)
{
    Close();
    const qint64 budget = m_budget >= 0 ? m_budget : MemoryBudget::ForDecoding();
    const QByteArray head = m_rowDecoding ? Head(path) : QByteArray();

    // The file's first bytes choose a row decoder; Qt's readers take everything else.
    if (JpegRowDecoder::Recognizes(head)) {
        m_decoder = std::make_unique<JpegRowDecoder>();
    } else if (PngRowDecoder::Recognizes(head)) {
        m_decoder = std::make_unique<PngRowDecoder>();
    }
    if (!m_decoder)
        m_decoder = std::make_unique<QtRowDecoder>(m_applyOrientation);
    m_decoder->SetCancelFlags(m_cancel, nullptr);
    m_decoder->SetMemoryBudget(budget);
    m_decoder->SetBackground(m_background);
    if (!m_decoder->Open(path)) {
        m_error = m_decoder->ErrorString();
        Close();
        return 0;
    }
    if (m_applyOrientation && m_decoder->Orientation() != 1) {
        auto upright = std::make_unique<UprightRowDecoder>(std::move(m_decoder));
        upright->SetCancelFlags(m_cancel, nullptr);
        upright->SetMemoryBudget(budget);
        const int opened = upright->Open(path);
        m_decoder = std::move(upright);
        if (!opened) {
            m_error = m_decoder->ErrorString();
            Close();
            return 0;
        }
    }
    m_streams = m_decoder->Streams();
    m_width = m_decoder->Width();
    m_height = m_decoder->Height();
    return 1;
}

int PictureSource::ScaleDown(int factor)
{
    if (!m_decoder || m_ring)
        return 1;
    const int scaled = m_decoder->ScaleDown(factor);
    m_width = m_decoder->Width();
    m_height = m_decoder->Height();
    return scaled;
}

const uchar *PictureSource::NextRow()
{
    if (!m_decoder)
        return nullptr;
    if (m_block && m_blockNext < m_blockRows)
        return m_block + static_cast<size_t>(m_blockNext++) * static_cast<size_t>(m_width) * 3;

    if (m_cancel && m_cancel->load()) {
        m_error = QStringLiteral("cancelled");
        return nullptr;
    }
    if (!m_ring) {
        // Decoding starts here, after the caller has seen the size and prepared its output.
        const qsizetype rowBytes = qsizetype(m_width) * 3;
        const int rows = static_cast<int>(
            std::clamp<qsizetype>(BlockBytes / std::max<qsizetype>(rowBytes, 1), 1, MaxBlockRows));
        m_ring = std::make_unique<DecodeAheadRing>(*m_decoder, AheadBlocks, std::min(rows, m_height));
        if (!m_ring->Start(m_cancel)) {
            m_error = QStringLiteral("out of memory");
            m_block = nullptr;
            return nullptr;
        }
    }
    m_block = m_ring->NextBlock(&m_blockRows, m_cancel);
    m_blockNext = 0;
    if (!m_block) {
        if (m_cancel && m_cancel->load())
            m_error = QStringLiteral("cancelled");
        else if (m_ring->ErrorString().isEmpty())
            m_error = QStringLiteral("no more rows");
        else
            m_error = m_ring->ErrorString();
        return nullptr;
    }
    return m_block + static_cast<size_t>(m_blockNext++) * static_cast<size_t>(m_width) * 3;
}

void PictureSource::Close()
{
    // The ring first: its thread uses the decoder.
    m_ring.reset();
    m_decoder.reset();
    m_streams = false;
    m_width = m_height = 0;
    m_block = nullptr;
    m_blockRows = m_blockNext = 0;
}
