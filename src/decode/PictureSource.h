#pragma once

#include "DecodeError.h"
#include "DecodeOptions.h"
#include "FileName.h"
#include "FrameDecoder.h"
#include "PictureInfo.h"

#include <QString>
#include <atomic>
#include <memory>

class RowDecoder;
class DecodeAheadRing;
class FrameDecoder;

// The one place that decodes pictures. Every call opens the file anew and releases it before
// returning; an object holds one opened picture for one reader and shares nothing with others,
// so any number of threads can use their own objects at once.
//
// Pixels come out as 24-bit rows (R, G, B bytes), top to bottom, one row at a time, decoded a
// few blocks of rows ahead on a thread of their own, upright as the file's orientation tag says.
// JPEG, PNG, BMP, TIFF, GIF and TGA files have row decoders of their own, which decode most of
// them row by row, so memory does not grow with the picture; a progressive JPEG keeps its
// coefficients, an interlaced PNG or GIF its pixels, a run-length encoded BMP or bottom-up TGA its
// stored pixels, a picture stored turned (other than mirrored) its 24-bit pixels, and every other
// file is decoded whole by Qt's readers: those are refused before decoding when they would not fit
// in the memory budget.
class PictureSource
{
public:
    PictureSource();
    ~PictureSource();
    PictureSource(const PictureSource &) = delete;
    PictureSource &operator=(const PictureSource &) = delete;

    // 1 when the file opens as a picture (as Info()), else 0. Nothing is kept.
    static int TestLoad(const QString &path);
    // 1 and info filled when the file opens as a picture; 0 and info untouched otherwise, with
    // the reason in error when given. The size comes from the header, read by the decoder a
    // conversion uses, so both agree on what is a picture and why not; it is the upright
    // picture's, as Open() hands it out, unless options.applyOrientation is false. Nothing is
    // decoded to be kept, so neither the memory budget nor the pixel limit applies; a reader
    // that must decode to tell the size stops once options.cancel turns true.
    static int Info(const QString &path, PictureInfo &info, const DecodeOptions &options,
                    DecodeError *error = nullptr);
    static int Info(const QString &path, PictureInfo &info, bool applyOrientation = true,
                    const std::atomic_bool *cancel = nullptr);

    // The default pixel limit (DecodeOptions::DefaultMaxPixels).
    static constexpr qint64 DefaultMaxPixels = DecodeOptions::DefaultMaxPixels;
    // The refusal's text.
    static QString TooManyPixels(qint64 width, qint64 height, qint64 limit);

    // Reads the picture's header, so Width() and Height() are known before any pixel is
    // decoded (for most formats); decoding starts with the first NextRow(), as options say.
    // 1 on success; 0 for missing files, non-pictures, pictures over the pixel limit and pictures
    // too large to decode in the memory budget, with Error() telling why.
    int Open(const QString &path, const DecodeOptions &options = DecodeOptions());
    // Between Open() and the first NextRow(): asks for the picture at 1/factor of its size (2,
    // 4 or 8) where its decoder can make that for less than the whole (JPEG). Returns the factor
    // that Width(), Height() and the rows now have, 1 when the picture stays whole.
    int ScaleDown(int factor);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // The next row, Width() * 3 bytes, valid until the next call or Close(); nullptr after the
    // last row, when nothing is open, on a decoding error or once the cancel flag is set.
    const uchar *NextRow();
    void Close();
    // Why Open() or NextRow() failed.
    const DecodeError &Error() const { return m_error; }
    QString ErrorString() const { return m_error.text; }
    DecodeFailure Failure() const { return m_error.kind; }
    // True when the open picture is decoded row by row rather than whole.
    bool Streams() const { return m_streams; }

    // The open picture's frames: 1 for a still picture. An animation's rows are those of frame 0
    // until SelectFrame() picks another.
    int FrameCount() const;
    // Frame index as the file describes it (a still picture's one frame has no delay).
    AnimationFrame Frame(int index) const;
    // Times the animation is played: 0 for ever.
    int LoopCount() const;
    // Frame index composed over the frames before it; the next NextRow() starts again at its top
    // row. 1, or 0 with ErrorString() (no such frame, damage in it or before it, cancelled).
    int SelectFrame(int index);

    // Off: every picture goes through Qt's readers, as a reference for the row decoders.
    void SetRowDecoding(bool on) { m_rowDecoding = on; }
    // After the last row: the damage a kept picture had, else empty.
    QString Warning() const;

private:
    std::unique_ptr<FileName::Opened> m_opened; // a name that is not UTF-8, opened by its bytes
    std::unique_ptr<RowDecoder> m_decoder;
    std::unique_ptr<DecodeAheadRing> m_ring;
    FrameDecoder *m_frames = nullptr;           // m_decoder when it decodes several frames
    const std::atomic_bool *m_cancel = nullptr; // the options' cancel flag
    bool m_rowDecoding = true;
    bool m_streams = false;
    int m_width = 0;
    int m_height = 0;
    const uchar *m_block = nullptr;
    int m_blockRows = 0;
    int m_blockNext = 0;
    DecodeError m_error; // the source's own failures and its decoder's

    void Fail(DecodeFailure failure, const QString &text = QString());
    // The decoder for the file name (opened as path) chosen by its first bytes (head, empty
    // unless rowDecoding), its header read with options; nullptr, with the reason in error, when
    // the file is missing, unreadable or no picture.
    static std::unique_ptr<RowDecoder> OpenDecoder(const QString &name, const QString &path,
                                                   const DecodeOptions &options, bool rowDecoding,
                                                   QByteArray &head, DecodeError &error);
};
