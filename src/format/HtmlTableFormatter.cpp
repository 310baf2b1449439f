/*
 * Builds the HTML table layout that RowFormatter repeats for every row; WriteColours later
 * overwrites each cell's six colour digits in place.
 */
#include "HtmlTableFormatter.h"

HtmlTableFormatter::HtmlTableFormatter(const QByteArray &lineEnd, int width, int height, qsizetype blockBytes)
    : RowFormatter(LayoutFor(lineEnd), width, height, blockBytes)
{
}

RowFormatter::Layout HtmlTableFormatter::LayoutFor(const QByteArray &lineEnd)
{
    Layout layout;
    layout.header = "<table cellspacing=0 border=0>" + lineEnd;
    layout.prefix = "<tr style=\"height:2px;\">" + lineEnd;
    layout.element = "<td bgcolor=\"#000000\"></td>";
    // The 14 bytes of <td bgcolor="# come before the digits, and the template's "> follows them.
    layout.digitOffset = 14;
    layout.suffix = lineEnd + "</tr>" + lineEnd;
    layout.footer = "</table>" + lineEnd;
    return layout;
}
