#pragma once

#include "PictureInfo.h"

#include <QImage>
#include <QString>
#include <vector>

// The one place that decodes pictures. Every call opens the file anew and releases it before
// returning; an object holds one opened picture for one reader and shares nothing with others,
// so any number of threads can use their own objects at once.
//
// Pixels come out as 24-bit rows (R, G, B bytes), top to bottom, one row at a time, so a
// decoder that streams rows can stand behind NextRow() without its callers changing.
class PictureSource
{
public:
    PictureSource() = default;
    ~PictureSource() = default;
    PictureSource(const PictureSource &) = delete;
    PictureSource &operator=(const PictureSource &) = delete;

    // 1 when the file decodes as a picture, else 0. Nothing is kept.
    static int TestLoad(const QString &path);
    // 1 and info filled when the file opens as a picture; 0 and info untouched otherwise.
    static int Info(const QString &path, PictureInfo &info);

    // Decodes the picture; 1 on success. Fails (0) for non-pictures and for pictures too large
    // to decode in the memory available.
    int Open(const QString &path);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // The next row, Width() * 3 bytes, valid until the next call or Close(); nullptr after the
    // last row or when nothing is open.
    const uchar *NextRow();
    void Close();

private:
    QImage m_image;
    std::vector<uchar> m_strip; // rows converted from formats without a direct path
    int m_width = 0;
    int m_height = 0;
    int m_next = 0;
    int m_stripFirst = 0;
    int m_stripRows = 0;
};
