#pragma once

#include "RowDecoder.h"

#include <QFile>
#include <QList>
#include <array>
#include <memory>
#include <vector>

// Decodes a Windows or OS/2 bitmap row by row: 1, 2, 4 and 8 bits with a colour table, 16 and 32
// bits with or without bit fields (alpha bit fields too), 24 bits, bottom-up and top-down.
// Uncompressed files are read a block of rows at a time, so memory does not grow with the
// picture; run-length encoded ones (RLE8, RLE4) are stored bottom row first with jumps between
// rows, so their colour indexes are decoded whole (one byte a pixel) before the first row.
// A bit field of any width from 1 to 32 bits is scaled to 8 bits, v * 255 / max rounded; with a
// background set, pixels with an alpha channel are laid over it.
// Strict about what the header claims: a file that ends before its last row or holds less than
// its header says, runs that leave the picture, colour indexes past the colour table, an empty
// colour bit field and absurd pixel densities are damage; pixels that no run reaches are colour 0.
class BmpRowDecoder : public RowDecoder
{
public:
    int Open(const QString &path) override;
    int ReadRows(uchar *rgb, int rows) override;
    bool Streams() const override { return m_compression != 1 && m_compression != 2; }

    // True when the file's first bytes are a bitmap's.
    static bool Recognizes(const QByteArray &head);

private:
    // One channel of a bit-field pixel: its mask, and its values scaled to 0..255.
    struct Field
    {
        quint32 mask = 0;
        int shift = 0;
        quint32 max = 0;          // the channel's largest value, mask >> shift; 0: no channel
        std::vector<uchar> scale; // value to 0..255 for channels of at most 16 bits
        void Set(quint32 fieldMask);
        uchar Of(quint32 pixel) const
        {
            const quint32 v = (pixel & mask) >> shift;
            if (max == 0)
                return 0;
            return v < scale.size() ? scale[v] : uchar((quint64(v) * 255 + max / 2) / max);
        }
    };

    bool DecodeRunLengths();
    // False when a colour index lies past the colour table (that pixel is then black).
    bool ToRgb(const uchar *in, uchar *out) const;
    // Lays the row's pixels (out, as ToRgb gave them) over the background by the alpha in in.
    void Composite(const uchar *in, uchar *out) const;

    QFile m_file;
    int m_bits = 0;
    int m_compression = 0;
    bool m_topDown = false;
    qint64 m_dataOffset = 0;
    qint64 m_stride = 0;
    Field m_fields[3];
    Field m_alpha;                        // used when its max is not 0
    QList<std::array<uchar, 3>> m_colors; // the colour table (R, G, B), 256 entries, unused ones black
    int m_colorCount = 0;                 // entries the file gives
    std::vector<uchar> m_block;           // rows as stored, for one block
    std::unique_ptr<uchar[]> m_indexes;   // a run-length encoded picture, top row first
    QString m_headerDamage;               // what the header claims that the file does not hold
    int m_next = 0;
};
