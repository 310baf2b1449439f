#pragma once

#include "RowDecoder.h"

#include <QFile>
#include <memory>
#include <vector>

struct TiffState;

// Decodes a TIFF through libtiff's RGBA interface, which reads every photometric kind (grey,
// palette, RGB, CMYK, YCbCr, ...), planar and interleaved samples, strips and tiles alike. The
// picture is read one strip (or one row of tiles) at a time, so memory grows with the strip, not
// with the picture; a strip that cannot be read is damage.
class TiffRowDecoder : public RowDecoder
{
public:
    TiffRowDecoder();
    ~TiffRowDecoder() override;
    TiffRowDecoder(const TiffRowDecoder &) = delete;
    TiffRowDecoder &operator=(const TiffRowDecoder &) = delete;

    int Open(const QString &path) override;
    int ReadRows(uchar *rgb, int rows) override;

    // True when the file's first bytes are a TIFF's (classic or BigTIFF, either byte order).
    static bool Recognizes(const QByteArray &head);

private:
    void Release();
    bool ReadBand(int first);

    QFile m_file;
    std::unique_ptr<TiffState> m_state;
    std::vector<quint32> m_band; // ABGR pixels of rows [m_bandFirst, m_bandFirst + m_bandRows)
    int m_bandRows = 0;          // rows one read covers: a strip's or a tile's height
    int m_bandFirst = -1;
    int m_next = 0;
};
