#pragma once

#include "RowDecoder.h"

#include <QFile>
#include <QList>
#include <array>
#include <memory>
#include <vector>

// Decodes a Windows or OS/2 bitmap row by row: 1, 4 and 8 bits with a colour table, 16 and 32
// bits with or without bit fields, 24 bits, bottom-up and top-down. Uncompressed files are read a
// block of rows at a time, so memory does not grow with the picture; run-length encoded ones
// (RLE8, RLE4) are stored bottom row first with jumps between rows, so their colour indexes are
// decoded whole (one byte a pixel) before the first row. The colours are those Qt's reader gives;
// with a background set, pixels with an alpha channel (where Qt's reader sees one) are laid over it.
// Strict about length: a file that ends before its last row, or runs that leave the picture, are
// damage; pixels that no run reaches are colour 0.
class BmpRowDecoder : public RowDecoder
{
public:
    int Open(const QString &path) override;
    int ReadRows(uchar *rgb, int rows) override;
    bool Streams() const override { return m_compression != 1 && m_compression != 2; }

    // True when the file's first bytes are a bitmap's.
    static bool Recognizes(const QByteArray &head);

private:
    bool DecodeRunLengths();
    void ToRgb(const uchar *in, uchar *out) const;
    uchar Channel(quint32 pixel, int channel) const;
    // Lays the row's pixels (out, as ToRgb gave them) over the background by the alpha in in.
    void Composite(const uchar *in, uchar *out) const;

    QFile m_file;
    int m_bits = 0;
    int m_compression = 0;
    bool m_topDown = false;
    qint64 m_dataOffset = 0;
    qint64 m_stride = 0;
    quint32 m_masks[3] = {};
    int m_shifts[3] = {};
    int m_scales[3] = {};
    quint32 m_alphaMask = 0; // where Qt's reader sees an alpha channel, else 0
    int m_alphaShift = 0;
    int m_alphaScale = 0;
    QList<std::array<uchar, 3>> m_colors; // the colour table (R, G, B), 256 entries, unused ones black
    std::vector<uchar> m_block;           // rows as stored, for one block
    std::unique_ptr<uchar[]> m_indexes;   // a run-length encoded picture, top row first
    int m_next = 0;
};
