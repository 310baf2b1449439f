#pragma once

#include <QByteArray>
#include <QtGlobal>

// Formats the text of one output mode: the header, one row of pixels at a time, and the footer.
// Every element of a mode has the same length, so a row is laid out once as a template and each
// row only overwrites the colour digits (or the ramp characters) in place.
class RowFormatter
{
public:
    // mode must be 0, 1 or 2; width is the number of pixels in a row.
    RowFormatter(int mode, const QByteArray &fill, int fontSize, const QByteArray &lineEnd, int width);

    QByteArray Header() const { return m_header; }
    QByteArray Footer() const { return m_footer; }
    qsizetype RowSize() const { return m_row.size(); }
    // Formats one row of R, G, B bytes; the result is RowSize() bytes, valid until the next call.
    const char *FormatRow(const uchar *rgb);

private:
    int m_mode;
    int m_width;
    qsizetype m_firstDigit = 0; // offset of the first pixel's colour digits or ramp character
    qsizetype m_step = 0;       // bytes from one element to the next
    QByteArray m_header;
    QByteArray m_footer;
    QByteArray m_row;
};
