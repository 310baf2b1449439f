#pragma once

#include "AnsiPalette.h"
#include "AnsiStyle.h"
#include "CellMatcher.h"
#include "SymbolSet.h"
#include "TextFormatter.h"

#include <QByteArray>
#include <memory>
#include <optional>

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
    // Picture rows each line takes: 2 for half blocks, SampleRows() for matched symbols, else 1.
    int RowsPerLine() const override { return m_style.SampleRows(); }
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
    // The most bytes AppendLine or AppendCells adds.
    qsizetype MaxLineBytes() const;

    // Symbols matched to the picture's shapes (AnsiStyle::IsMatched): each cell is drawn from
    // SampleColumns() x SampleRows() samples, and a line from that many rows of samples.
    int SampleColumns() const { return m_style.SampleColumns(); }
    int SampleRows() const { return m_style.SampleRows(); }
    // Appends one line of matched symbols: rows holds SampleRows() rows of width * SampleColumns()
    // samples (R, G, B bytes).
    void AppendCells(QByteArray &out, const uchar *const *rows);

    // Puts colours back to the terminal's own.
    static QByteArray Reset() { return QByteArrayLiteral("\x1b[0m"); }

private:
    static constexpr qsizetype BlockBytes = qsizetype(64) << 10;

    // The colour as the terminal is told it: 0xRRGGBB in full colour, else a palette index.
    int Key(const uchar *rgb);
    void AppendColour(QByteArray &out, int key, bool background) const;
    char RampCharacter(const uchar *rgb) const;
    bool IsInk(const uchar *rgb) const;
    // The colour a fill or ramp character is drawn in over its cell's colour: lighter on dark
    // cells, darker on light ones, so it shows.
    int ContrastKey(const uchar *rgb);
    // One escape setting whichever colours changed from foreground and background, which follow.
    void AppendChange(QByteArray &out, int fg, int bg, int &foreground, int &background) const;

    AnsiStyle m_style;
    int m_width;
    QByteArray m_lineEnd;
    AnsiPalette m_palette;
    std::shared_ptr<const SymbolSet> m_set; // for matched symbols
    std::optional<CellMatcher> m_matcher;
    QByteArray m_lines; // the block of FormatLine
};
