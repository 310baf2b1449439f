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
// module cannot be loaded, which the program has said): every picture it is asked for is of an
// unsupported format.
class UnsupportedDecoder : public RowDecoder
{
public:
    int Open(const QString &) override
    {
        SetFailure(DecodeFailure::Unsupported);
        return 0;
    }
    int ReadRows(uchar *, int) override { return 0; }
};

QByteArray Head(const QString &path)
{
    QFile file(path);
    // Enough for a TGA's header and an animated WebP's flags.
    return file.open(QIODevice::ReadOnly) ? file.read(std::max<qint64>(TgaRowDecoder::HeaderBytes, 32))
                                          : QByteArray();
}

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

int PictureSource::Info(const QString &name, PictureInfo &info, bool applyOrientation,
                        const std::atomic_bool *cancel)
{
    const FileName::Opened opened(name);
    const QString path = opened.Path();
    if (path.isEmpty())
        return 0;
    // The header alone, through the decoder a conversion would use; no memory budget, as nothing
    // is kept (a reader that cannot tell the size without decoding does decode). JPEG and PNG
    // headers need no image plugin (Qt asks every one of them about the file) and no MIME
    // database, which costs more than the header.
    const QByteArray head = Head(path);
    std::unique_ptr<RowDecoder> decoder = DecoderFor(head, applyOrientation);
    decoder->SetMemoryBudget(std::numeric_limits<qint64>::max());
    decoder->SetCancelFlags(cancel, nullptr);
    try {
        if (!decoder->Open(path))
            return 0;
    } catch (const std::bad_alloc &) {
        return 0;
    }
    // The row decoders give the stored size and the orientation that turns it upright; Qt's
    // readers have turned it already.
    // A side of 0 is no picture: nothing could be converted.
    if (decoder->Width() <= 0 || decoder->Height() <= 0)
        return 0;
    QSize size(decoder->Width(), decoder->Height());
    if (applyOrientation && ExifOrientation::SwapsSides(decoder->Orientation()))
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
    m_failure = failure;
    m_error = text.isEmpty() ? DecodeFailureText::For(failure) : text;
}

QString PictureSource::TooManyPixels(qint64 width, qint64 height, qint64 limit)
{
    return RowDecoder::TooManyPixels(width, height, limit);
}

int PictureSource::Open(const QString &name)
{
    Close();
    m_opened = std::make_unique<FileName::Opened>(name);
    const QString path = m_opened->Path();
    if (path.isEmpty()) {
        Fail(DecodeFailure::Unreadable, QStringLiteral("cannot open the picture"));
        Close();
        return 0;
    }
    const qint64 budget = m_budget >= 0 ? m_budget : MemoryBudget::ForDecoding();
    m_decoder = DecoderFor(m_rowDecoding ? Head(path) : QByteArray(), m_applyOrientation);
    m_decoder->SetCancelFlags(m_cancel, nullptr);
    m_decoder->SetMemoryBudget(budget);
    m_decoder->SetBackground(m_background);
    m_decoder->SetBufferFill(m_fill);
    m_decoder->SetKeepDamaged(m_keepDamaged);
    m_decoder->SetMaxPixels(m_maxPixels);
    int opened = 0;
    try {
        opened = m_decoder->Open(path);
    } catch (const std::bad_alloc &) {
        m_decoder->SetFailure(DecodeFailure::OutOfMemory);
    }
    if (opened && (m_decoder->Width() <= 0 || m_decoder->Height() <= 0)) {
        m_decoder->SetFailure(DecodeFailure::NotAPicture);
        opened = 0;
    }
    // Checked again here for every decoder: nothing has been decoded yet.
    if (opened && m_maxPixels > 0 && qint64(m_decoder->Width()) * m_decoder->Height() > m_maxPixels) {
        m_decoder->SetFailure(DecodeFailure::TooManyPixels,
                              TooManyPixels(m_decoder->Width(), m_decoder->Height(), m_maxPixels));
        opened = 0;
    }
    if (!opened) {
        Fail(m_decoder->Failure(), m_decoder->ErrorString());
        Close();
        return 0;
    }
    if (m_applyOrientation && m_decoder->Orientation() != 1) {
        auto upright = std::make_unique<UprightRowDecoder>(std::move(m_decoder));
        upright->SetCancelFlags(m_cancel, nullptr);
        upright->SetMemoryBudget(budget);
        const int turned = upright->Open(path);
        m_decoder = std::move(upright);
        if (!turned) {
            Fail(m_decoder->Failure(), m_decoder->ErrorString());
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
        if (!m_ring->Start(m_cancel)) {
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
        else if (m_ring->ErrorString().isEmpty())
            Fail(DecodeFailure::Unreadable, QStringLiteral("no more rows"));
        else
            Fail(m_ring->Failure(), m_ring->ErrorString());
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
    m_decoder->SetCancelFlags(m_cancel, nullptr);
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
        Fail(m_frames->Failure(), m_frames->ErrorString());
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
