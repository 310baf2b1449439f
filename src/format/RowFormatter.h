#pragma once

#include "TextFormatter.h"

#include <QByteArray>
#include <QtGlobal>

// The formats of fixed-size elements: coloured characters (HtmlText), table cells (HtmlTable) and
// the brightness ramp (Txt). Every element of a mode has the same length, so rows are laid out
// once as templates in a block of consecutive rows; formatting a row only overwrites its colour
// digits (or ramp characters) in place, and a full block goes to the output in one piece without
// being copied.
class RowFormatter : public TextFormatter
{
public:
    // The 16-step brightness ramp of Txt mode, darkest first; the last character is a space.
    static constexpr char ShadeRamp[] = "#M@HX$>+/;:=-,. ";

    // mode must be 0, 1 or 2; width and height are the picture's. The block holds as many rows
    // as fit in blockBytes, at least one and at most the picture's height, so small pictures
    // cost no more than their own output.
    RowFormatter(int mode, const QByteArray &fill, int fontSize, const QByteArray &lineEnd, int width,
                 int height, qsizetype blockBytes = qsizetype(1) << 20);

    QByteArray Header() const override { return m_header; }
    QByteArray Footer() const override { return m_footer; }
    bool HasFixedSize() const override { return true; }
    qint64 Bytes(qint64 lines) const override
    {
        return m_header.size() + m_rowSize * lines + m_footer.size();
    }
    // Formats rows[0] into the next free slot of the block.
    void FormatLine(const uchar *const *rows, int count) override;
    bool Full() const override { return m_filled == m_blockRows; }
    QByteArrayView Lines() const override { return {m_block.constData(), m_rowSize * m_filled}; }
    void Clear() override { m_filled = 0; }

    qsizetype RowSize() const { return m_rowSize; }
    int BlockRows() const { return m_blockRows; }
    // Txt mode: the ramp turned round, dense characters for light pixels.
    void SetInvertedRamp(bool on);
    // Formats one row of R, G, B bytes into row slot (0 to BlockRows() - 1) of the block.
    void FormatRow(int slot, const uchar *rgb);
    // The block's first rows, as far as they were formatted: RowSize() bytes each.
    const char *Block() const { return m_block.constData(); }

private:
    int m_mode;
    int m_width;
    qsizetype m_firstDigit = 0; // offset of the first pixel's colour digits or ramp character
    qsizetype m_step = 0;       // bytes from one element to the next
    qsizetype m_rowSize = 0;
    int m_blockRows = 1;
    int m_filled = 0;             // rows formatted into the block by FormatLine
    const char *m_ramp = nullptr; // ramp character by weighted sum
    QByteArray m_header;
    QByteArray m_footer;
    QByteArray m_block;
};
