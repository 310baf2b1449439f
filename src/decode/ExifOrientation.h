#pragma once

#include <QByteArray>

// The orientation tag of Exif data (0x0112): which of eight ways the stored pixels are turned to
// show the picture upright. 1 is as stored; 2 mirrored; 3 turned half round; 4 flipped upside
// down; 5 to 8 swap rows and columns (5 mirrored across the main diagonal, 6 turned a quarter
// clockwise, 7 mirrored across the other diagonal, 8 turned a quarter anticlockwise).
class ExifOrientation
{
public:
    // The orientation in Exif data as JPEG's APP1 segment holds it (with its "Exif" prefix) or
    // PNG's eXIf chunk (the TIFF header first); 1 when there is no valid tag.
    static int Parse(const QByteArray &exif);
    // True when the upright picture's rows are the stored picture's columns.
    static bool SwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }
    // True when the upright rows are the stored rows in the stored order (at most mirrored), so
    // they can be handed out as they are decoded.
    static bool KeepsRows(int orientation) { return orientation <= 2; }
};
