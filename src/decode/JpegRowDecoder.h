#pragma once

#include "RowDecoder.h"

#include <QFile>
#include <memory>
#include <vector>

struct JpegState;

// Decodes a JPEG row by row with libjpeg's scanline interface, with the settings Qt's reader
// uses (accurate integer DCT, fancy upsampling, CMYK scaled by K as for Adobe files), so the
// pixels are those Qt gives. Baseline files need only a few rows of memory; a progressive file
// keeps its coefficients (about 2 bytes per sample) and is refused when they would not fit in the
// memory budget.
class JpegRowDecoder : public RowDecoder
{
public:
    JpegRowDecoder();
    ~JpegRowDecoder() override;
    JpegRowDecoder(const JpegRowDecoder &) = delete;
    JpegRowDecoder &operator=(const JpegRowDecoder &) = delete;

    int Open(const QString &path) override;
    int ReadRows(uchar *rgb, int rows) override;
    // libjpeg's DCT scaling: each 8 x 8 block is decoded straight to 8 / factor pixels each way,
    // as a cheaper stand-in for decoding it whole and averaging; sides round up.
    int ScaleDown(int factor) override;
    // A progressive file is refined scan by scan: its coefficients are all kept until the end.
    bool Streams() const override { return !m_progressive; }
    qint64 HeldBytes() const override { return m_coefficientBytes; }

    // True when the file's first bytes are a JPEG's.
    static bool Recognizes(const QByteArray &head);

private:
    void Release();

    QFile m_file;
    std::unique_ptr<JpegState> m_state;
    std::vector<uchar> m_row; // one decoded row, for grey and CMYK
    bool m_started = false;
    bool m_progressive = false;
    qint64 m_coefficientBytes = 0; // kept for a progressive file
    bool m_damageTold = false;
};
