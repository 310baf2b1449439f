#pragma once

#include "AnsiPalette.h"
#include "AnsiStyle.h"
#include "TextFormatter.h"

#include <QByteArray>

// Formats pixel rows as lines of a terminal: character cells coloured with escape sequences,
// each sent only when a cell's colour differs from the one before it on the line. Every line
// ends by resetting the colours, so output cut off after any line leaves the terminal as it
// was. Lines differ in length, unlike the other modes' rows; there is no header or footer.
class AnsiFormatter : public TextFormatter
{
public:
    // width: pixels per row, one cell each.
    AnsiFormatter(const AnsiStyle &style, int width, const QByteArray &lineEnd);

    QByteArray Header() const override { return {}; }
    QByteArray Footer() const override { return {}; }
    // Picture rows each line takes: 2 for half blocks, else 1.
    int RowsPerLine() const override { return m_style.RowsPerLine(); }
    bool HasFixedSize() const override { return false; }
    qint64 Bytes(qint64 lines) const override { return qint64(MaxLineBytes()) * lines; }
    void FormatLine(const uchar *const *rows, int count) override;
    // Lines are gathered into blocks of about BlockBytes.
    bool Full() const override { return m_lines.size() >= BlockBytes; }
    QByteArrayView Lines() const override { return m_lines; }
    void Clear() override { m_lines.resize(0); }

    // Appends one line to out: upper is a row of R, G, B bytes; lower, for half blocks, the row
    // below it, or nullptr on the last line of a picture of odd height.
    void AppendLine(QByteArray &out, const uchar *upper, const uchar *lower);
    // The most bytes AppendLine adds.
    qsizetype MaxLineBytes() const;

    // Puts colours back to the terminal's own.
    static QByteArray Reset() { return QByteArrayLiteral("\x1b[0m"); }

private:
    static constexpr qsizetype BlockBytes = qsizetype(64) << 10;

    // The colour as the terminal is told it: 0xRRGGBB in full colour, else a palette index.
    int Key(const uchar *rgb);
    void AppendColour(QByteArray &out, int key, bool background) const;
    char RampCharacter(const uchar *rgb) const;
    bool IsInk(const uchar *rgb) const;

    AnsiStyle m_style;
    int m_width;
    QByteArray m_lineEnd;
    AnsiPalette m_palette;
    QByteArray m_lines; // the block of FormatLine
};
