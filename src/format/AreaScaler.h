#pragma once

#include <QtGlobal>
#include <functional>
#include <vector>

// Resizes the rows of an open picture source to width x height by exact area averaging: every
// output element is the mean of the source area it covers, each source pixel weighted by the
// fraction of it inside the element (so partly covered pixels count in part and none is
// skipped), rounded to the nearest value. Enlarging uses the same rule, which makes it a box
// filter: an element inside one source pixel takes its colour, one across a pixel edge blends
// the two by area.
//
// Rows are pulled from the source one at a time as they are needed; the scaler keeps a few
// rows' worth of sums, so its memory grows with the widths, never with the heights.
class AreaScaler
{
public:
    // Rows of sourceWidth x sourceHeight come from nextRow (R, G, B bytes, nullptr when there
    // are no more), so any row supplier can stand in front: a source, a decode-ahead queue.
    // width and height at least 1.
    //
    // With a sourceFactor above 1 the rows come already reduced: each of their pixels stands for
    // sourceFactor x sourceFactor pixels of the picture of sourceWidth x sourceHeight (the last
    // column and row for what is left), as a decoder's scaled-down output does; the elements
    // are then measured on the picture, so they cover the same part of it as without.
    AreaScaler(int sourceWidth, int sourceHeight, std::function<const uchar *()> nextRow, int width,
               int height, int sourceFactor = 1);
    // Rows straight from source (a PictureSource: Width(), Height(), NextRow()), which must stay
    // open while the scaler is used; the source may have been scaled down by sourceFactor from a
    // picture of pictureWidth x pictureHeight. Templates, so this layer needs no decoder.
    template <class Source>
    AreaScaler(Source &source, int width, int height)
        : AreaScaler(
              source.Width(), source.Height(), [&source] { return source.NextRow(); }, width, height)
    {
    }
    template <class Source>
    AreaScaler(Source &source, int pictureWidth, int pictureHeight, int sourceFactor, int width, int height)
        : AreaScaler(
              pictureWidth, pictureHeight, [&source] { return source.NextRow(); }, width, height,
              sourceFactor)
    {
    }
    AreaScaler(const AreaScaler &) = delete;
    AreaScaler &operator=(const AreaScaler &) = delete;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // The next output row, Width() * 3 bytes (R, G, B), valid until the next call; nullptr after
    // the last row or when the source gives out.
    const uchar *NextRow();

private:
    // One source row reduced to the output width: sums weighted by horizontal coverage.
    bool ReduceNextSourceRow();

    struct Span
    {
        int x;         // source column
        qint64 weight; // its overlap with the element, in units of 1 / (sourceWidth * width)
    };

    std::function<const uchar *()> m_pull;
    int m_width;
    int m_height;
    qint64 m_sourceWidth;               // of the picture
    qint64 m_sourceHeight;              // of the picture
    qint64 m_factor;                    // picture pixels per row pixel, each way
    qint64 m_rows;                      // rows nextRow gives
    std::vector<Span> m_spans;          // every element's source columns, element by element
    std::vector<qsizetype> m_firstSpan; // index into m_spans per element, plus the end
    std::vector<qint64> m_reduced;      // the last source row read, reduced; 3 sums per element
    std::vector<qint64> m_sums;         // the output row being built
    std::vector<uchar> m_row;           // the finished output row
    int m_nextSourceRow = 0;            // the next row to read from the source
    int m_nextRow = 0;
};
