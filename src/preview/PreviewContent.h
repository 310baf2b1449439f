#pragma once

#include <QByteArray>
#include <functional>

// What the preview shows, handed in by whoever converts the picture: its size in elements and its
// HTML for any window of rows and columns, formatted on demand. The preview itself knows nothing
// of pictures or conversion.
struct PreviewContent
{
    int rows = 0;
    int columns = 0;
    // The OutputMode: how elements are found when measuring, how they are placed, and how large a
    // whole page may be.
    int mode = 0;
    // The HTML of rows [firstRow, firstRow + rowCount) and columns [firstColumn, firstColumn +
    // columnCount), with the mode's header and footer, laid out as those elements are in the
    // whole page; (0, rows, 0, columns) is the whole page's body.
    std::function<QByteArray(int firstRow, int rowCount, int firstColumn, int columnCount)> html;
    // The same markup for a plain picture of rowCount x columnCount elements, for measuring.
    std::function<QByteArray(int rowCount, int columnCount)> sample;
    // Optional: the R, G, B bytes of the same window's elements, row after row, each the colour its
    // element is given in the HTML. A grid of table cells that are plain boxes of one colour each
    // is then painted as a picture scaled to the cells, for a fraction of the cost of laying out a
    // cell per pixel; coloured characters that leave the view are given new colours and reused.
    std::function<QByteArray(int firstRow, int rowCount, int firstColumn, int columnCount)> rgb;

    bool IsValid() const { return html && sample; }
};
