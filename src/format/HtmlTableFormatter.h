#pragma once

#include "RowFormatter.h"

// HtmlTable: every pixel one empty table cell whose background is the pixel's colour, a table row
// for each row of pixels.
class HtmlTableFormatter : public RowFormatter
{
public:
    HtmlTableFormatter(const QByteArray &lineEnd, int width, int height,
                       qsizetype blockBytes = DefaultBlockBytes);

    void FormatRow(int slot, const uchar *rgb) override { WriteColours(slot, rgb); }

private:
    static Layout LayoutFor(const QByteArray &lineEnd);
};
