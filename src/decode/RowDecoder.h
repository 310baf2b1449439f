#pragma once

#include "DecodeError.h"
#include "DecodeOptions.h"

#include <QString>
#include <QtGlobal>
#include <atomic>

// One way of decoding a picture into 24-bit rows (R, G, B bytes), top to bottom. Open reads only
// the header, so the picture's size is known before any pixel is decoded; ReadRows then hands
// out the rows in order. A decoder is used by one thread at a time; it stops at the next row
// once either watched flag (the options' cancel flag, the owner's stop flag) turns true.
class RowDecoder
{
public:
    virtual ~RowDecoder() = default;

    // 1 when the file's header was read and Width() and Height() are set (by SetSize, which
    // checks the pixel limit), else 0 with Error().
    virtual int Open(const QString &path) = 0;
    // Decodes the next rows (rows * Width() * 3 bytes into rgb); 1, or 0 with Error().
    virtual int ReadRows(uchar *rgb, int rows) = 0;

    // Asks for the picture at 1/factor of its size (factor 2, 4 or 8), where the format can
    // decode it so for less than the whole; called after Open and before the first ReadRows.
    // Returns the factor Width() and Height() now have: 1 when the decoder cannot scale.
    virtual int ScaleDown(int) { return 1; }

    // True when rows are decoded as they are asked for, false when the picture is decoded whole.
    virtual bool Streams() const { return true; }

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Why Open() or ReadRows() failed; no failure while neither did.
    const DecodeError &Error() const { return m_error; }
    QString ErrorString() const { return m_error.text; }
    DecodeFailure Failure() const { return m_error.kind; }
    // The Exif orientation (1 to 8) of the rows handed out: 1 when they are upright, or when the
    // file says nothing; otherwise the rows are as stored and the caller turns them upright.
    int Orientation() const { return m_orientation; }
    // Bytes the decoder holds at once for the whole picture (coefficients, a whole image): what a
    // caller keeping the whole picture too needs on top of its own.
    virtual qint64 HeldBytes() const { return 0; }
    // A failure of that kind, with its usual text unless another is given.
    void SetFailure(DecodeFailure failure, const QString &text = QString())
    {
        m_error = DecodeError::Of(failure, text);
    }

    // How to decode (set before Open): the cancel flag, memory budget (here -1 means none may be
    // had), background, buffer fill, damage and pixel limit. The orientation is applied by the
    // caller (PictureSource) unless a decoder turns the picture itself.
    void SetOptions(const DecodeOptions &options) { m_options = options; }
    const DecodeOptions &Options() const { return m_options; }
    // The owner's own stop flag, beside the options' cancel flag; may be null.
    void SetStopFlag(const std::atomic_bool *stop) { m_stop = stop; }
    uchar BufferFill() const { return m_options.bufferFill; }
    // After the last row of a picture found damaged and kept so: the first damage, else empty.
    QString Warning() const { return m_warning; }
    static QString TooManyPixels(qint64 width, qint64 height, qint64 limit)
    {
        return QStringLiteral("too many pixels: %1 x %2 (limit %3); --max-pixels raises it")
            .arg(width)
            .arg(height)
            .arg(limit);
    }

protected:
    bool Cancelled() const
    {
        return (m_options.cancel && m_options.cancel->load(std::memory_order_relaxed)) ||
               (m_stop && m_stop->load(std::memory_order_relaxed));
    }
    // False, with the reason, when a whole-picture decode of needed bytes would not fit.
    bool FitsInBudget(qint64 needed)
    {
        if (needed <= m_options.memoryBudget)
            return true;
        SetFailure(DecodeFailure::TooLarge, DecodeFailureText::TooLarge(needed, m_options.memoryBudget));
        return false;
    }
    // False, with the reason, when a picture of width x height is over the pixel limit: the one
    // check of it, which SetSize makes.
    bool WithinPixelLimit(qint64 width, qint64 height)
    {
        const qint64 limit = m_options.maxPixels;
        if (limit <= 0 || width * height <= limit)
            return true;
        SetFailure(DecodeFailure::TooManyPixels, TooManyPixels(width, height, limit));
        return false;
    }
    // The picture's size, as soon as the decoder knows it and before it decodes anything; false
    // when it is over the pixel limit. Smaller sizes (scaled, turned) may be set directly.
    bool SetSize(qint64 width, qint64 height)
    {
        if (!WithinPixelLimit(width, height))
            return false;
        m_width = int(width);
        m_height = int(height);
        return true;
    }
    // Data missing or corrupt: false (fail, with the reason) unless damaged pictures are kept.
    bool Damaged(const QString &reason)
    {
        if (m_options.keepDamaged) {
            if (m_warning.isEmpty())
                m_warning = QStringLiteral("damaged picture: ") + reason;
            return true;
        }
        SetFailure(DecodeFailure::Damaged, QStringLiteral("damaged picture: ") + reason);
        return false;
    }

    int m_width = 0;
    int m_height = 0;
    int m_orientation = 1;
    DecodeError m_error;
    QString m_warning;
    DecodeOptions m_options;
    const std::atomic_bool *m_stop = nullptr;
};
