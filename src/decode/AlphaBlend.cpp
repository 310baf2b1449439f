/*
 * Blends each pixel's red, green and blue over the background's channels with AlphaBlend::Over,
 * writing three bytes for every four read.
 */
#include "AlphaBlend.h"

void AlphaBlend::Rgba(const uchar *rgba, uchar *rgb, int count, const BackgroundColour &background)
{
    const int under[3] = {background.red(), background.green(), background.blue()};
    for (int x = 0; x < count; ++x, rgba += 4, rgb += 3) {
        const int a = rgba[3];
        rgb[0] = Over(rgba[0], a, under[0]);
        rgb[1] = Over(rgba[1], a, under[1]);
        rgb[2] = Over(rgba[2], a, under[2]);
    }
}
