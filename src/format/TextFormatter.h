#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

// How one output format lays out a picture as text: a header, one line for every RowsPerLine()
// rows of pixels, and a footer. Lines are gathered in a block the formatter holds, so that the
// output goes out in large pieces: the caller takes Lines() whenever Full() says so and after
// the last line, then Clear()s the block. One conversion loop drives every format through this.
class TextFormatter
{
public:
    virtual ~TextFormatter() = default;

    virtual QByteArray Header() const = 0;
    virtual QByteArray Footer() const = 0;
    // Picture rows one line shows (two for half blocks, which draw two pixels in one cell).
    virtual int RowsPerLine() const { return 1; }
    // True when every line has the same length, so Bytes() is exact; else it is the most.
    virtual bool HasFixedSize() const = 0;
    // Bytes of the header, lines lines and the footer: exact when HasFixedSize(), else the most.
    virtual qint64 Bytes(qint64 lines) const = 0;
    // Formats the next line into the block. rows holds RowsPerLine() rows of R, G, B bytes, top
    // first; at the bottom of a picture whose height is not a multiple only count of them.
    virtual void FormatLine(const uchar *const *rows, int count) = 0;
    // True when the block should be taken before the next line.
    virtual bool Full() const = 0;
    // The lines formatted since the last Clear().
    virtual QByteArrayView Lines() const = 0;
    virtual void Clear() = 0;
};
