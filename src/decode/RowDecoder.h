#pragma once

#include "BackgroundColour.h"
#include "DecodeFailure.h"

#include <QString>
#include <QtGlobal>
#include <atomic>

// One way of decoding a picture into 24-bit rows (R, G, B bytes), top to bottom. Open reads only
// the header, so the picture's size is known before any pixel is decoded; ReadRows then hands
// out the rows in order. A decoder is used by one thread at a time; it stops at the next row
// once either watched flag turns true.
class RowDecoder
{
public:
    virtual ~RowDecoder() = default;

    // 1 when the file's header was read and Width() and Height() are set, else 0.
    virtual int Open(const QString &path) = 0;
    // Decodes the next rows (rows * Width() * 3 bytes into rgb); 1, or 0 with ErrorString().
    virtual int ReadRows(uchar *rgb, int rows) = 0;

    // Asks for the picture at 1/factor of its size (factor 2, 4 or 8), where the format can
    // decode it so for less than the whole; called after Open and before the first ReadRows.
    // Returns the factor Width() and Height() now have: 1 when the decoder cannot scale.
    virtual int ScaleDown(int) { return 1; }

    // True when rows are decoded as they are asked for, false when the picture is decoded whole.
    virtual bool Streams() const { return true; }

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    QString ErrorString() const { return m_error; }
    // The kind of the failure ErrorString() tells: Unreadable when only a text was given.
    DecodeFailure Failure() const
    {
        return m_failure != DecodeFailure::None || m_error.isEmpty() ? m_failure : DecodeFailure::Unreadable;
    }
    // The Exif orientation (1 to 8) of the rows handed out: 1 when they are upright, or when the
    // file says nothing; otherwise the rows are as stored and the caller turns them upright.
    int Orientation() const { return m_orientation; }
    // Bytes the decoder holds at once for the whole picture (coefficients, a whole image): what a
    // caller keeping the whole picture too needs on top of its own.
    virtual qint64 HeldBytes() const { return 0; }
    void SetError(const QString &error) { m_error = error; }
    // A failure of that kind, with its usual text unless another is given.
    void SetFailure(DecodeFailure failure, const QString &text = QString())
    {
        m_failure = failure;
        m_error = text.isEmpty() ? DecodeFailureText::For(failure) : text;
    }
    // Another decoder's failure as this one's (a decoder that wraps it).
    void TakeFailure(const RowDecoder &other)
    {
        m_failure = other.Failure();
        m_error = other.ErrorString();
    }

    // The caller's flag and the owner's own stop flag; either may be null.
    void SetCancelFlags(const std::atomic_bool *cancel, const std::atomic_bool *stop)
    {
        m_cancel = cancel;
        m_stop = stop;
    }
    // Bytes a whole-picture decode may take; a larger one fails before decoding.
    void SetMemoryBudget(qint64 bytes) { m_budget = bytes; }
    // A valid colour: pixels with an opacity are laid over it (see AlphaBlend). Set before Open().
    void SetBackground(const BackgroundColour &colour) { m_background = colour; }
    // The byte every buffer of pixels is filled with before decoding into it. Decoding twice with
    // different fills shows a pixel that a decoder leaves unwritten.
    void SetBufferFill(uchar fill) { m_fill = fill; }
    uchar BufferFill() const { return m_fill; }
    // Off (the default): data found missing or corrupt fails the decode with "damaged picture:
    // <reason>". On: decoding goes on with what can be read (missing pixels stay the fill) and
    // the first reason is kept as Warning().
    void SetKeepDamaged(bool keep) { m_keepDamaged = keep; }
    QString Warning() const { return m_warning; }
    // The most pixels a picture may have; 0: no limit. A decoder that must decode to learn the
    // size checks it as soon as it knows the size.
    void SetMaxPixels(qint64 limit) { m_maxPixels = limit; }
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
        return (m_cancel && m_cancel->load(std::memory_order_relaxed)) ||
               (m_stop && m_stop->load(std::memory_order_relaxed));
    }
    // False, with the reason, when a whole-picture decode of needed bytes would not fit.
    bool FitsInBudget(qint64 needed)
    {
        if (needed <= m_budget)
            return true;
        SetFailure(DecodeFailure::TooLarge, DecodeFailureText::TooLarge(needed, m_budget));
        return false;
    }

    // False, with the reason, when a picture of width x height is over the pixel limit.
    bool WithinPixelLimit(qint64 width, qint64 height)
    {
        if (m_maxPixels <= 0 || width * height <= m_maxPixels)
            return true;
        SetFailure(DecodeFailure::TooManyPixels, TooManyPixels(width, height, m_maxPixels));
        return false;
    }
    // Data missing or corrupt: false (fail, with the reason) unless damaged pictures are kept.
    bool Damaged(const QString &reason)
    {
        if (m_keepDamaged) {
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
    QString m_error;
    DecodeFailure m_failure = DecodeFailure::None;
    QString m_warning;
    qint64 m_budget = 0;
    BackgroundColour m_background;
    uchar m_fill = 0;
    qint64 m_maxPixels = 0;
    bool m_keepDamaged = false;
    const std::atomic_bool *m_cancel = nullptr;
    const std::atomic_bool *m_stop = nullptr;
};
