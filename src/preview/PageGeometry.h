#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QVariantList>
#include <QVector>
#include <utility>

// Where every row and column of a picture sits in the whole page, worked out from a measured
// sample, and which of them a view needs. No web engine: the measurements come in as numbers.
//
// The engine places boxes on a layout grid of 1/LayoutGrid CSS pixel, so elements of one size
// start at exact multiples of their pitch: an evenly spaced sample tells where all of them go.
class PageGeometry
{
public:
    // Layout grid units in one CSS pixel.
    static constexpr int LayoutGrid = 64;
    // About as many rows and columns of coloured characters as are laid out to measure the page; a
    // picture's whole first row and column would cost the engine seconds.
    static constexpr int MeasureSampleLimit = 128;

    // rows and columns of the picture (at least 1 each); a shortened sample leaves rows and columns
    // out of the measuring (for coloured characters, which cost the engine most to lay out).
    PageGeometry(int rows, int columns, bool shortenSample);

    // Rows and columns of the sample that measures the page: the whole first row and column, or
    // when shortened fewer, leaving out a multiple of LayoutGrid of each.
    std::pair<int, int> SampleSize() const;
    // Every how many elements the layout is read; 1 once it was found uneven.
    int MeasureStep() const { return m_measureStep; }

    struct Measurement
    {
        QVariantList columnIndices, columnStarts, rowIndices, rowStarts;
        QPointF origin;
        QSizeF page, content, scrollBars;
        QSizeF view;           // the page's view when measured, scroll bars included
        double pixelRatio = 0; // device pixels a CSS pixel then
    };
    // Takes a measurement of the sample; false when the page must be measured again (with the
    // sample SampleSize() and step MeasureStep() answer now). exactColumns: every column's place
    // must be exact (windows start on any column), not only the measured ones. view: the view's
    // size in CSS pixels.
    bool Apply(const Measurement &measured, bool exactColumns, const QSizeF &view);

    int Rows() const { return int(m_rowY.size()); }
    int Columns() const { return int(m_columnX.size()); }
    QRect Bounds() const { return QRect(0, 0, Columns(), Rows()); }
    // Left of every column's element and top of every row's first element in the whole page.
    const QVector<double> &ColumnX() const { return m_columnX; }
    const QVector<double> &RowY() const { return m_rowY; }
    double PitchX() const { return m_columnX.size() > 1 ? m_columnX[1] - m_columnX[0] : 0; }
    double PitchY() const { return m_rowY.size() > 1 ? m_rowY[1] - m_rowY[0] : 0; }
    // Where the first element sits inside a window element.
    QPointF Origin() const { return m_origin; }
    // The place in a window element that puts an element of that row and column where it is in
    // the whole page.
    QPointF InWindow(int row, int column) const { return QPointF(m_columnX[column], m_rowY[row]) - m_origin; }
    QSizeF PageSize() const { return m_pageSize; }
    QSizeF ContentSize() const { return m_contentSize; }
    QSizeF ScrollBars() const { return m_scrollBars; }
    // Whether rows and columns are boxes of one size each that touch.
    bool EvenlySpaced() const;

    // Rows and columns that touch the view (in the page's CSS pixels), with two more on each side:
    // characters reach into the lines next to theirs.
    QRect WantedWindow(const QRectF &view) const;
    // A window around the visible rows and columns, with a margin of 1/marginDivisor of them on
    // every side; less when that would pass limit elements, and only the middle of them when even
    // they do. With alignColumns it starts on a whole layout grid unit (see AlignColumn).
    QRect WindowAround(const QRect &visible, qint64 limit, int marginDivisor, bool alignColumns) const;
    // Glyph positions in a text add up from its start; starting on a multiple of LayoutGrid
    // columns starts on a whole unit of the layout grid, so every glyph lands where it does in
    // the whole page.
    static int AlignColumn(int column) { return column / LayoutGrid * LayoutGrid; }

    // Every element's place from the measured ones (indices ascending, the first two 0 and 1, the
    // last count - 1); false when they are not evenly spaced and exact places were asked for.
    static bool Fill(const QVariantList &indices, const QVariantList &values, int count, bool exact,
                     QVector<double> &out);
    static bool EvenlySpaced(const QVector<double> &starts);
    // The index of the last start at or before position (0 before the first).
    static int IndexAt(const QVector<double> &starts, double position);

private:
    int m_rows;
    int m_columns;
    bool m_shortenSample;
    int m_measureStep = LayoutGrid;
    bool m_sampleWhole = false; // a shortened sample was uneven: measure the whole row and column
    QSize m_sampleLimit{MeasureSampleLimit, MeasureSampleLimit}; // columns and rows, at least
    QVector<double> m_columnX;
    QVector<double> m_rowY;
    QPointF m_origin;
    QSizeF m_pageSize;
    QSizeF m_contentSize;
    QSizeF m_scrollBars;
};
