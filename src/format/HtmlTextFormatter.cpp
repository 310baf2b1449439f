/*
 * Builds the layout for coloured fill characters: the header opens a font element that sets line
 * height and font size, and the footer closes it. Rows are separated by <br>, and each pixel is a
 * Font element whose colour digits WriteColours overwrites.
 */
#include "HtmlTextFormatter.h"

HtmlTextFormatter::HtmlTextFormatter(const QByteArray &fill, int fontSize, const QByteArray &lineEnd,
                                     int width, int height, qsizetype blockBytes)
    : RowFormatter(LayoutFor(fill, fontSize, lineEnd), width, height, blockBytes)
{
}

RowFormatter::Layout HtmlTextFormatter::LayoutFor(const QByteArray &fill, int fontSize,
                                                  const QByteArray &lineEnd)
{
    Layout layout;
    // A fill of two bytes or more (a character beyond ASCII) is set at full line height.
    layout.header = "<font style=\"line-height:" + QByteArray::number(fill.size() >= 2 ? 100 : 50) +
                    "%;font-size:" + QByteArray::number(fontSize) + "px;\">" + lineEnd;
    layout.element = "<Font Color = \"#000000\">" + fill + "</Font>";
    // <Font Color = "# is 16 bytes long; the prefix is empty, so each row's first digit sits 16
    // bytes in.
    layout.digitOffset = 16;
    layout.suffix = lineEnd + "<br>" + lineEnd;
    layout.footer = "</font>" + lineEnd;
    return layout;
}
