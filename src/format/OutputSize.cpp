/*
 * Turns an asked size (width, height, fit box or cell aspect) and a picture's size into elements
 * per row and rows, correcting by the cell aspect. Height and fit are counted in lines of
 * rowsPerLine rows. KeptAtPicture runs For again with upscale on, to tell whether the no-upscale
 * limit changed the result.
 */
#include "OutputSize.h"

#include "OutputMode.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

int Round(double value)
{
    // Capped at INT_MAX before rounding so lround cannot overflow, then kept at 1 or more.
    return int(std::clamp(std::lround(std::min(value, double(INT_MAX))), 1L, long(INT_MAX)));
}

} // namespace

double OutputSize::DefaultCellAspect(int mode)
{
    return mode == Txt || mode == Ansi ? 0.5 : 1.0;
}

QSize OutputSize::For(QSize pictureSize) const
{
    const int pictureWidth = std::max(pictureSize.width(), 1);
    const int pictureHeight = std::max(pictureSize.height(), 1);
    if (IsOnePerPixel())
        return {pictureWidth, pictureHeight};

    const double aspect = cellAspect > 0 ? cellAspect : modeAspect > 0 ? modeAspect : DefaultCellAspect(mode);
    const double lines = std::max(rowsPerLine, 1);
    // Rows per element of width that keep the picture's look.
    const double rowsPerColumn = double(pictureHeight) / pictureWidth * aspect;
    double w = 0;
    double h = 0;
    bool stretched = false;
    if (width > 0 && height > 0) {
        w = width;
        h = height * lines;
        stretched = true;
    } else if (width > 0) {
        w = width;
        h = w * rowsPerColumn;
    } else if (height > 0) {
        h = height * lines;
        w = h / rowsPerColumn;
    } else if (fit.isValid()) {
        w = fit.width();
        h = w * rowsPerColumn;
        if (h > fit.height() * lines) {
            h = fit.height() * lines;
            w = h / rowsPerColumn;
        }
    } else {
        w = pictureWidth;
        h = w * rowsPerColumn;
    }

    if (!upscale) {
        if (stretched) {
            w = std::min(w, double(pictureWidth));
            h = std::min(h, double(pictureHeight));
        } else {
            // Both sides shrink by one factor so the aspect holds: a width of 400 on a 200-wide
            // picture halves both.
            const double shrink = std::min({1.0, pictureWidth / w, pictureHeight / h});
            w *= shrink;
            h *= shrink;
        }
    }
    QSize size(Round(w), Round(h));
    if (!upscale)
        size = size.boundedTo({pictureWidth, pictureHeight});
    return size.boundedTo({MaxSide, MaxSide});
}

bool OutputSize::KeptAtPicture(QSize pictureSize) const
{
    // When nothing but the cell aspect is asked, this is false whatever For returns.
    if (upscale || (width <= 0 && height <= 0 && !fit.isValid()))
        return false;
    OutputSize enlarging = *this;
    enlarging.upscale = true;
    return enlarging.For(pictureSize) != For(pictureSize);
}
