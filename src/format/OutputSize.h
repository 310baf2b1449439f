#pragma once

#include <QSize>

// How large a text picture is asked to be, and the rule that turns a picture's size into the
// number of elements per row and of rows. Nothing asked means one element per pixel.
class OutputSize
{
public:
    // The cell aspect is the width of one element as shown divided by its height: the number of
    // rows one column's width of picture takes. Near-square HTML cells are 1; text characters,
    // about twice as tall as wide, are 0.5.
    static double DefaultCellAspect(int mode);

    // The output size for a picture of pictureSize: both at least 1.
    //  - width and height given: the picture is stretched to them;
    //  - one given: the other keeps the picture's aspect, corrected by the cell aspect;
    //  - a fit box: the largest size of the picture's aspect that fits in it;
    //  - none: the picture's size, or (with an explicit cell aspect) its width and the rows that
    //    keep its aspect.
    // Never larger than the picture in either direction unless upscale; a size that keeps the
    // aspect is then shrunk as a whole, a stretched one is cut to the picture's in each direction.
    // Never more than MaxSide either way.
    QSize For(QSize pictureSize) const;

    // The most elements per row, and rows, an output may have: byte counts stay within 64 bits.
    static constexpr int MaxSide = 1 << 20;

    // True when a size was asked for that For() cut to the picture's because upscale is off.
    bool KeptAtPicture(QSize pictureSize) const;

    bool IsOnePerPixel() const { return width <= 0 && height <= 0 && !fit.isValid() && cellAspect <= 0; }

    int width = 0;         // elements per row; 0 when not given
    int height = 0;        // rows; 0 when not given
    QSize fit;             // invalid when not given
    double cellAspect = 0; // 0: the mode's default (and no change when no size is asked)
    int mode = 0;          // for the default cell aspect
    double modeAspect = 0; // when above 0, the default cell aspect instead of the mode's
    int rowsPerLine = 1;   // rows of elements one output line shows: height and fit count lines
    bool upscale = false;
};
