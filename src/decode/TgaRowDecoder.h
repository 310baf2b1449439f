#pragma once

#include "RowDecoder.h"

#include <QFile>
#include <array>
#include <vector>

// Decodes Truevision TGA pictures, with or without the 2.0 footer: uncompressed and run-length
// encoded; 8-bit grey (16-bit with alpha), colour-mapped with 8- or 16-bit indexes into a map of
// 15-, 16-, 24- or 32-bit entries, and 15-, 16-, 24- and 32-bit colour; stored from the bottom row
// or the top one, left to right or right to left, as the origin bits say. 5-bit channels are
// scaled to 8 bits (v * 255 / 31, rounded); the descriptor's alpha bits say whether the pixels'
// top bits are an opacity, and with a background set such pixels are laid over it.
// Uncompressed files are read a block of rows at a time and encoded files stored top row first
// are decoded as their rows are asked for, so memory does not grow with the picture; an encoded
// file stored bottom row first is decoded whole (its stored pixels) before the first row.
// Damage: a file that ends before its last pixel, and colour indexes outside the colour map (those
// pixels are black, as are the pixels the data does not reach).
class TgaRowDecoder : public RowDecoder
{
public:
    int Open(const QString &path) override;
    int ReadRows(uchar *rgb, int rows) override;
    bool Streams() const override { return !(m_encoded && !m_topDown); }
    qint64 HeldBytes() const override { return qint64(m_whole.size()); }

    // Bytes of the head Recognizes needs.
    static constexpr int HeaderBytes = 18;
    // True when the file's first bytes are a TGA header of a kind this decoder reads (TGA files
    // have no signature at their start: the header's values are checked instead).
    static bool Recognizes(const QByteArray &head);

private:
    bool ReadStored(uchar *stored, qint64 count);
    bool DecodeRuns(uchar *stored, qint64 pixels);
    bool NextByte(uchar &byte);
    void ToRgb(const uchar *stored, uchar *rgb);
    bool ReportBadIndexes();

    QFile m_file;
    int m_type = 0; // 1 colour-mapped, 2 colour, 3 grey
    bool m_encoded = false;
    int m_bytes = 0;      // bytes of a stored pixel
    int m_depth = 0;      // bits of a stored pixel
    bool m_alpha = false; // the stored pixels (or map entries) carry an opacity
    bool m_topDown = false;
    bool m_rightToLeft = false;
    qint64 m_dataOffset = 0;
    QString m_headerDamage; // what the file is found to lack before decoding
    // The colour map, from the first entry index on: R, G, B, A.
    std::vector<std::array<uchar, 4>> m_map;
    int m_mapFirst = 0;
    bool m_badIndex = false;
    bool m_badIndexTold = false;
    // Run-length state, carried from row to row.
    int m_packetLeft = 0;
    bool m_packetRun = false;
    std::array<uchar, 4> m_runPixel{};
    bool m_dataEnded = false;
    std::vector<uchar> m_input; // bytes read ahead from the file
    size_t m_inputAt = 0;
    std::vector<uchar> m_stored; // rows as stored, for one block
    std::vector<uchar> m_whole;  // an encoded picture stored bottom row first, its stored pixels
    int m_next = 0;
};
