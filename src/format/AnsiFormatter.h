#pragma once

#include "AnsiPalette.h"
#include "AnsiStyle.h"

#include <QByteArray>

// Formats pixel rows as lines of a terminal: character cells coloured with escape sequences,
// each sent only when a cell's colour differs from the one before it on the line. Every line
// ends by resetting the colours, so output cut off after any line leaves the terminal as it
// was. Lines differ in length, unlike the other modes' rows.
class AnsiFormatter
{
public:
    // width: pixels per row, one cell each.
    AnsiFormatter(const AnsiStyle &style, int width, const QByteArray &lineEnd);

    // Picture rows each line takes: 2 for half blocks, else 1.
    int RowsPerLine() const { return m_style.RowsPerLine(); }
    // Appends one line to out: upper is a row of R, G, B bytes; lower, for half blocks, the row
    // below it, or nullptr on the last line of a picture of odd height.
    void AppendLine(QByteArray &out, const uchar *upper, const uchar *lower);
    // The most bytes AppendLine adds.
    qsizetype MaxLineBytes() const;

    // Puts colours back to the terminal's own.
    static QByteArray Reset() { return QByteArrayLiteral("\x1b[0m"); }

private:
    // The colour as the terminal is told it: 0xRRGGBB in full colour, else a palette index.
    int Key(const uchar *rgb);
    void AppendColour(QByteArray &out, int key, bool background) const;
    char RampCharacter(const uchar *rgb) const;
    bool IsInk(const uchar *rgb) const;

    AnsiStyle m_style;
    int m_width;
    QByteArray m_lineEnd;
    AnsiPalette m_palette;
};
