#pragma once

#include "RowDecoder.h"

#include <QFile>
#include <array>
#include <memory>
#include <vector>

struct PngState;

// Decodes a PNG row by row with libpng and its own transformations: low-bit grey expanded, 16-bit
// channels scaled to 8 (rounded), grey turned to RGB, tRNS turned to opacity; no gamma applied.
// Palette indexes come one a byte and are looked up in the decoder's own table, where an index
// past the palette stands for entry 0. Pixels with an opacity are laid over the background when
// one is set, otherwise their colour channels are kept as stored. A non-interlaced file needs a
// row of memory; an interlaced one cannot be handed out before its last pass, so it is decoded
// whole (refused beforehand when it would not fit in the memory budget).
class PngRowDecoder : public RowDecoder
{
public:
    PngRowDecoder();
    ~PngRowDecoder() override;
    PngRowDecoder(const PngRowDecoder &) = delete;
    PngRowDecoder &operator=(const PngRowDecoder &) = delete;

    int Open(const QString &path) override;
    int ReadRows(uchar *rgb, int rows) override;
    bool Streams() const override { return !m_interlaced; }
    qint64 HeldBytes() const override;

    // True when the file's first bytes are a PNG's.
    static bool Recognizes(const QByteArray &head);

private:
    void Release();
    bool DecodeWhole();
    // Data that ended or broke while rows were read: damage (true when kept), or out of memory.
    bool DataDamaged();
    // The header or the layout could not be read: out of memory, or not a picture it can decode.
    void HeaderFailed();
    // One row as libpng gives it (an index, R G B, or R G B and opacity a pixel) into 24 bits.
    void ToRgb(const uchar *in, uchar *out) const;

    QFile m_file;
    std::unique_ptr<PngState> m_state;
    int m_pixelBytes = 3;                   // of libpng's rows: 1 (palette index), 3 or 4 (with opacity)
    std::vector<uchar> m_row;               // one row from libpng, when it is not a 24-bit row already
    std::vector<uchar> m_whole;             // an interlaced picture, decoded at the first rows asked for
    std::array<uchar, 4> m_unset{};         // what a pixel no pass has reached stands for
    std::array<uchar, 256 * 3> m_palette{}; // 24-bit colour of each index, background laid under
    // Grey with a tRNS level (2 to 8 bits) and no background: transparent pixels are black.
    bool m_transparentBlack = false;
    bool m_interlaced = false;
    int m_passes = 1;
    int m_next = 0;
    bool m_broken = false; // kept damaged: the data broke, the remaining rows are black
};
