#pragma once

#include "BackgroundColour.h"

#include <QtGlobal>

// Pixels with an opacity laid over an opaque background colour, as a browser shows them on it:
// each channel c of opacity a (0 to 255) over the background's b gives (c a + b (255 - a)) / 255,
// rounded. The one place every decoder blends.
class AlphaBlend
{
public:
    static uchar Over(int colour, int alpha, int under)
    {
        return uchar((colour * alpha + under * (255 - alpha) + 127) / 255);
    }
    // A colour that comes multiplied by its opacity already (rounded, as libtiff gives it): the
    // background's share is added to it.
    static uchar OverPremultiplied(int colour, int alpha, int under)
    {
        const int sum = colour + (under * (255 - alpha) + 127) / 255;
        return uchar(sum < 255 ? sum : 255);
    }
    // count pixels of R, G, B and opacity (4 bytes each) over background into 24-bit pixels.
    static void Rgba(const uchar *rgba, uchar *rgb, int count, const BackgroundColour &background);
};
