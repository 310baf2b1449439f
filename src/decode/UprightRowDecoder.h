#pragma once

#include "RowDecoder.h"

#include <memory>

// Hands out the rows of an opened decoder turned upright by its Exif orientation. A mirrored
// picture keeps its rows in order, so it still streams (each row is reversed as it comes); every
// other orientation needs rows the stored picture gives last, or its columns: the whole stored
// picture is decoded into 24-bit pixels first, and refused beforehand when those, with what the
// decoder itself holds, would not fit in the memory budget.
class UprightRowDecoder : public RowDecoder
{
public:
    explicit UprightRowDecoder(std::unique_ptr<RowDecoder> stored);

    // The stored decoder is open already: takes its size and orientation (path is not read
    // again). 1, or 0 when the whole picture would not fit in the memory budget.
    int Open(const QString &path) override;
    int ReadRows(uchar *rgb, int rows) override;
    // Scales the stored picture; the sides follow it, turned.
    int ScaleDown(int factor) override;
    bool Streams() const override;
    qint64 HeldBytes() const override;

private:
    bool ReadWhole();

    std::unique_ptr<RowDecoder> m_stored;
    int m_turn = 1;                    // the stored decoder's orientation, applied here
    std::unique_ptr<uchar[]> m_pixels; // the whole stored picture, for the turns that move rows
    int m_next = 0;
};
