#pragma once

#include "RowDecoder.h"

#include <QFile>
#include <QImage>
#include <memory>

struct PngState;

// Decodes a PNG with libpng's row interface. Rows are decoded into the same pixel format, colour
// table and byte order as Qt's PNG reader chooses (palette, grey, 16-bit, alpha and tRNS alike,
// no gamma applied) and turned into 24-bit rows the same way as Qt's whole pictures are, so the
// pixels are those Qt gives. A non-interlaced file needs a few rows of memory; an interlaced one
// cannot be handed out before its last pass, so it is decoded whole (refused beforehand when it
// would not fit in the memory budget).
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

private:
    void Release();

    QFile m_file;
    std::unique_ptr<PngState> m_state;
    bool DecodeWhole();
    // Data that ended or broke while rows were read: damage (true when kept), or out of memory.
    bool DataDamaged();
    // The header or the layout could not be read: out of memory, or not a picture it can decode.
    void HeaderFailed();

    QImage m_strip; // decoded rows in Qt's format, before they become 24-bit rows
    QImage m_whole; // an interlaced picture, decoded at the first rows asked for
    QImage::Format m_format = QImage::Format_Invalid;
    QList<QRgb> m_colors;
    bool m_direct = false; // 8-bit RGB: libpng writes the 24-bit rows itself
    bool m_checkIndexes = false;
    bool m_interlaced = false;
    int m_passes = 1;
    int m_next = 0;
    bool m_broken = false; // kept damaged: the data broke, the remaining rows are black
};
