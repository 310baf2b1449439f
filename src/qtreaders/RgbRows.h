#pragma once

#include "BackgroundColour.h"

#include <QImage>

// Turns rows of a decoded image, in whatever format its decoder chose, into 24-bit rows
// (R, G, B bytes): colour channels as stored, alpha dropped. The formats decoders give most
// (32-bit RGB/ARGB, 24-bit, 8-bit grey) are copied directly; any other is converted by Qt a few
// rows at a time, so no second full-size image is ever made.
class RgbRows
{
public:
    // Rows first to first + count - 1 of image into rgb (count * width * 3 bytes); false when
    // Qt cannot convert the format. With a valid background, a picture with an alpha channel is
    // laid over it instead (AlphaBlend).
    static bool Convert(const QImage &image, int first, int count, uchar *rgb,
                        const BackgroundColour &background = BackgroundColour());
};
