#pragma once

#include "RowFormatter.h"

// HtmlText: every pixel one fill character in the pixel's colour, inside a font element that
// sets the line height and the font size.
class HtmlTextFormatter : public RowFormatter
{
public:
    HtmlTextFormatter(const QByteArray &fill, int fontSize, const QByteArray &lineEnd, int width, int height,
                      qsizetype blockBytes = DefaultBlockBytes);

    void FormatRow(int slot, const uchar *rgb) override { WriteColours(slot, rgb); }

private:
    static Layout LayoutFor(const QByteArray &fill, int fontSize, const QByteArray &lineEnd);
};
