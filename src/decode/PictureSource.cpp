#include "PictureSource.h"

#include "BmpRowDecoder.h"
#include "DecodeAheadRing.h"
#include "ExifOrientation.h"
#include "FileName.h"
#include "GifRowDecoder.h"
#include "GuiReaders.h"
#include "JpegRowDecoder.h"
#include "MemoryBudget.h"
#include "PngRowDecoder.h"
#include "TgaRowDecoder.h"
#include "TiffRowDecoder.h"
#include "UprightRowDecoder.h"
#include "WebpAnimationDecoder.h"

#include <QFile>
#include <QMimeDatabase>
#include <QSize>
#include <algorithm>
#include <limits>
#include <new>

namespace {

// Blocks of rows the decoder may run ahead, and the bytes of one block: enough to keep both
// threads busy, small enough that memory does not depend on the picture.
constexpr int AheadBlocks = 4;
constexpr qsizetype BlockBytes = qsizetype(256) << 10;
constexpr int MaxBlockRows = 64;

// Stands in for the readers that need QtGui when the program has none (none registered, or the
// module cannot be loaded, which the program has said): no decoder there is knows the file.
class UnsupportedDecoder : public RowDecoder
{
public:
    int Open(const QString &) override
    {
        SetFailure(DecodeFailure::NotAPicture);
        return 0;
    }
    int ReadRows(uchar *, int) override { return 0; }
};

// The one rule that picks a decoder, for information and conversion alike: the file's first
// bytes (head) choose a row decoder; Qt's readers take everything else (by content, then by
// extension), turning the picture upright themselves when applyOrientation is set.
std::unique_ptr<RowDecoder> DecoderFor(const QByteArray &head, bool applyOrientation)
{
    if (JpegRowDecoder::Recognizes(head))
        return std::make_unique<JpegRowDecoder>();
    if (BmpRowDecoder::Recognizes(head))
        return std::make_unique<BmpRowDecoder>();
    if (TiffRowDecoder::Recognizes(head))
        return std::make_unique<TiffRowDecoder>();
    if (GifRowDecoder::Recognizes(head))
        return std::make_unique<GifRowDecoder>();
    if (PngRowDecoder::Recognizes(head))
        return std::make_unique<PngRowDecoder>();
    if (WebpAnimationDecoder::Recognizes(head))
        return std::make_unique<WebpAnimationDecoder>();
    // Last of the row decoders: a TGA has no signature, only a header whose values make sense.
    if (TgaRowDecoder::Recognizes(head))
        return std::make_unique<TgaRowDecoder>();
    GuiReaders *readers = GuiReaders::Get();
    std::unique_ptr<RowDecoder> decoder = readers ? readers->QtDecoder(applyOrientation) : nullptr;
    return decoder ? std::move(decoder) : std::make_unique<UnsupportedDecoder>();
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
    PictureInfo info;
    return Info(path, info);
}

std::unique_ptr<RowDecoder> PictureSource::OpenDecoder(const QString &name, const QString &path,
                                                       const DecodeOptions &options, bool rowDecoding,
                                                       QByteArray &head, DecodeError &error)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        error = FileName::Exists(name)
                    ? DecodeError::Of(DecodeFailure::Unreadable, QStringLiteral("cannot open the picture"))
                    : DecodeError::Of(DecodeFailure::Missing);
        return nullptr;
    }
    // Enough for a TGA's header and an animated WebP's flags.
    head = rowDecoding ? file.read(std::max<qint64>(TgaRowDecoder::HeaderBytes, 32)) : QByteArray();
    file.close();
    std::unique_ptr<RowDecoder> decoder = DecoderFor(head, options.applyOrientation);
    decoder->SetOptions(options);
    int opened = 0;
    try {
        opened = decoder->Open(path);
    } catch (const std::bad_alloc &) {
        decoder->SetFailure(DecodeFailure::OutOfMemory);
    }
    // A side of 0 is no picture: nothing could be converted.
    if (opened && (decoder->Width() <= 0 || decoder->Height() <= 0)) {
        decoder->SetFailure(DecodeFailure::NotAPicture);
        opened = 0;
    }
    if (!opened) {
        error = decoder->Error();
        if (!error.IsFailure())
            error = DecodeError::Of(DecodeFailure::NotAPicture);
        return nullptr;
    }
    return decoder;
}

int PictureSource::Info(const QString &name, PictureInfo &info, bool applyOrientation,
                        const std::atomic_bool *cancel)
{
    DecodeOptions options;
    options.applyOrientation = applyOrientation;
    options.cancel = cancel;
    return Info(name, info, options);
}

int PictureSource::Info(const QString &name, PictureInfo &info, const DecodeOptions &options,
                        DecodeError *error)
{
    const FileName::Opened opened(name);
    const QString path = opened.Path();
    // The header alone, through the decoder a conversion would use; no memory budget and no
    // pixel limit, as nothing is kept (a reader that cannot tell the size without decoding does
    // decode). JPEG and PNG headers need no image plugin (Qt asks every one of them about the
    // file) and no MIME database, which costs more than the header.
    DecodeOptions headerOnly = options;
    headerOnly.memoryBudget = std::numeric_limits<qint64>::max();
    headerOnly.maxPixels = 0;
    QByteArray head;
    DecodeError failure;
    const std::unique_ptr<RowDecoder> decoder = OpenDecoder(name, path, headerOnly, true, head, failure);
    if (!decoder) {
        if (error)
            *error = failure;
        return 0;
    }
    // The row decoders give the stored size and the orientation that turns it upright; Qt's
    // readers have turned it already.
    QSize size(decoder->Width(), decoder->Height());
    if (options.applyOrientation && ExifOrientation::SwapsSides(decoder->Orientation()))
        size.transpose();
    info.width = static_cast<quint32>(std::max(size.width(), 0));
    info.height = static_cast<quint32>(std::max(size.height(), 0));
    if (const auto *frames = dynamic_cast<const FrameDecoder *>(decoder.get());
        frames && frames->FrameCount() > 1) {
        info.frames = frames->FrameCount();
        info.durationMs = 0;
        for (int i = 0; i < info.frames; ++i)
            info.durationMs += frames->Frame(i).ShownMs();
    }
    if (JpegRowDecoder::Recognizes(head)) {
        info.formatText = QStringLiteral("image/jpeg");
        return 1;
    }
    if (PngRowDecoder::Recognizes(head)) {
        info.formatText = QStringLiteral("image/png");
        return 1;
    }
    if (GifRowDecoder::Recognizes(head)) {
        info.formatText = QStringLiteral("image/gif");
        return 1;
    }
    if (TgaRowDecoder::Recognizes(head)) {
        info.formatText = QStringLiteral("image/x-tga");
        return 1;
    }
    info.formatText = FormatText(path);
    return 1;
}

void PictureSource::Fail(DecodeFailure failure, const QString &text)
{
    m_error = DecodeError::Of(failure, text);
}

QString PictureSource::TooManyPixels(qint64 width, qint64 height, qint64 limit)
{
    return RowDecoder::TooManyPixels(width, height, limit);
}

int PictureSource::Open(const QString &name, const DecodeOptions &options)
{
    Close();
    m_error = DecodeError();
    m_cancel = options.cancel;
    m_opened = std::make_unique<FileName::Opened>(name);
    const QString path = m_opened->Path();
    DecodeOptions resolved = options;
    if (resolved.memoryBudget < 0)
        resolved.memoryBudget = MemoryBudget::ForDecoding();
    QByteArray head;
    m_decoder = OpenDecoder(name, path, resolved, m_rowDecoding, head, m_error);
    if (!m_decoder) {
        Close();
        return 0;
    }
    if (options.applyOrientation && m_decoder->Orientation() != 1) {
        auto upright = std::make_unique<UprightRowDecoder>(std::move(m_decoder));
        upright->SetOptions(resolved);
        const int turned = upright->Open(path);
        m_decoder = std::move(upright);
        if (!turned) {
            m_error = m_decoder->Error();
            Close();
            return 0;
        }
    }
    m_frames = dynamic_cast<FrameDecoder *>(m_decoder.get());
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
        Fail(DecodeFailure::Cancelled);
        return nullptr;
    }
    if (!m_ring) {
        // Decoding starts here, after the caller has seen the size and prepared its output.
        const qsizetype rowBytes = qsizetype(m_width) * 3;
        const int rows = static_cast<int>(
            std::clamp<qsizetype>(BlockBytes / std::max<qsizetype>(rowBytes, 1), 1, MaxBlockRows));
        m_ring = std::make_unique<DecodeAheadRing>(*m_decoder, AheadBlocks, std::min(rows, m_height));
        if (!m_ring->Start()) {
            Fail(DecodeFailure::OutOfMemory);
            m_block = nullptr;
            return nullptr;
        }
    }
    m_block = m_ring->NextBlock(&m_blockRows, m_cancel);
    m_blockNext = 0;
    if (!m_block) {
        if (m_cancel && m_cancel->load())
            Fail(DecodeFailure::Cancelled);
        else if (!m_ring->Error().IsFailure())
            Fail(DecodeFailure::Unreadable, QStringLiteral("no more rows"));
        else
            m_error = m_ring->Error();
        return nullptr;
    }
    return m_block + static_cast<size_t>(m_blockNext++) * static_cast<size_t>(m_width) * 3;
}

int PictureSource::FrameCount() const
{
    return m_frames ? m_frames->FrameCount() : (m_decoder ? 1 : 0);
}

AnimationFrame PictureSource::Frame(int index) const
{
    if (m_frames)
        return m_frames->Frame(index);
    AnimationFrame still;
    still.width = m_width;
    still.height = m_height;
    return still;
}

int PictureSource::LoopCount() const
{
    return m_frames ? m_frames->LoopCount() : 1;
}

int PictureSource::SelectFrame(int index)
{
    if (!m_decoder)
        return 0;
    // The ring's thread uses the decoder: it stops before the decoder moves to another frame.
    m_ring.reset();
    m_decoder->SetStopFlag(nullptr);
    m_block = nullptr;
    m_blockRows = m_blockNext = 0;
    if (!m_frames) {
        if (index == 0)
            return 1;
        Fail(DecodeFailure::Unreadable,
             QStringLiteral("cannot decode the picture: no frame %1").arg(index + 1));
        return 0;
    }
    int selected = 0;
    try {
        selected = m_frames->SelectFrame(index);
    } catch (const std::bad_alloc &) {
        m_frames->SetFailure(DecodeFailure::OutOfMemory);
    }
    if (!selected) {
        m_error = m_frames->Error();
        return 0;
    }
    m_streams = m_decoder->Streams();
    return 1;
}

QString PictureSource::Warning() const
{
    // The decoder's thread has finished with it once the last row was handed out.
    return m_decoder ? m_decoder->Warning() : QString();
}

void PictureSource::Close()
{
    // The ring first: its thread uses the decoder.
    m_ring.reset();
    m_frames = nullptr;
    m_decoder.reset();
    m_opened.reset();
    m_streams = false;
    m_width = m_height = 0;
    m_block = nullptr;
    m_blockRows = m_blockNext = 0;
}
