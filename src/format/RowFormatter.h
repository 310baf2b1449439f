#pragma once

#include "TextFormatter.h"

#include <QByteArray>
#include <QtGlobal>
#include <memory>

// What the formats of fixed-size elements share: the coloured characters (HtmlTextFormatter), the
// table cells (HtmlTableFormatter) and the brightness ramp (TxtFormatter). Every element of a
// format has the same length, so rows are laid out once as templates in a block of consecutive
// rows; formatting a row only overwrites its colour digits (or ramp characters) in place, and a
// full block goes to the output in one piece without being copied.
class RowFormatter : public TextFormatter
{
public:
    // The 16-step brightness ramp of Txt mode, darkest first; the last character is a space.
    static constexpr char ShadeRamp[] = "#M@HX$>+/;:=-,. ";

    // The formatter of mode (HtmlText, HtmlTable or Txt; the ramp for any other) for rows of
    // width pixels of a picture of height rows. The block holds as many rows as fit in
    // blockBytes, at least one and at most the picture's height, so small pictures cost no more
    // than their own output.
    static std::unique_ptr<RowFormatter> For(int mode, const QByteArray &fill, int fontSize,
                                             const QByteArray &lineEnd, int width, int height,
                                             qsizetype blockBytes = DefaultBlockBytes);
    static constexpr qsizetype DefaultBlockBytes = qsizetype(1) << 20;

    QByteArray Header() const override { return m_header; }
    QByteArray Footer() const override { return m_footer; }
    bool HasFixedSize() const override { return true; }
    qint64 Bytes(qint64 lines) const override
    {
        return m_header.size() + m_rowSize * lines + m_footer.size();
    }
    // Formats the line into the next free slot of the block (FormatRows).
    void FormatLine(const uchar *const *rows, int count) override;
    bool Full() const override { return m_filled == m_blockRows; }
    QByteArrayView Lines() const override { return {m_block.constData(), m_rowSize * m_filled}; }
    void Clear() override { m_filled = 0; }

    qsizetype RowSize() const { return m_rowSize; }
    int BlockRows() const { return m_blockRows; }
    // Formats one row of R, G, B bytes into row slot (0 to BlockRows() - 1) of the block.
    virtual void FormatRow(int slot, const uchar *rgb) = 0;
    // The block's first rows, as far as they were formatted: RowSize() bytes each.
    const char *Block() const { return m_block.constData(); }

protected:
    // How a format's rows look: the row's prefix, one element per pixel whose digits (or
    // character) stand digitOffset bytes into it, and the row's suffix.
    struct Layout
    {
        QByteArray header;
        QByteArray prefix;
        QByteArray element;
        qsizetype digitOffset = 0;
        QByteArray suffix;
        QByteArray footer;
    };
    RowFormatter(const Layout &layout, int width, int height, qsizetype blockBytes);

    // Formats the RowsPerLine() rows of one line into row slot; by default the first row alone.
    virtual void FormatRows(int slot, const uchar *const *rows) { FormatRow(slot, rows[0]); }
    // The first pixel's digits (or character) in row slot of the block.
    char *Digits(int slot) { return m_block.data() + m_rowSize * slot + m_firstDigit; }
    // Bytes from one element to the next.
    qsizetype Step() const { return m_step; }
    int Width() const { return m_width; }
    // Writes each pixel's colour as six hexadecimal digits followed by "> into its element.
    void WriteColours(int slot, const uchar *rgb);

private:
    int m_width;
    qsizetype m_firstDigit = 0; // offset of the first pixel's colour digits or ramp character
    qsizetype m_step = 0;       // bytes from one element to the next
    qsizetype m_rowSize = 0;
    int m_blockRows = 1;
    int m_filled = 0; // rows formatted into the block by FormatLine
    QByteArray m_header;
    QByteArray m_footer;
    QByteArray m_block;
};
