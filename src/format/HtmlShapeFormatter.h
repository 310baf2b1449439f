#pragma once

#include "CellMatcher.h"
#include "HtmlTextFormatter.h"
#include "SymbolSet.h"

// HtmlText with characters matched to the picture's shapes: each element is the printable ASCII
// character (none that HTML text must escape, no space) whose glyph draws its cell's samples best
// as dark ink on light paper, in the mean colour of the cell. A line is made from
// SymbolSet::Rows rows of SymbolSet::Columns samples per element, or, when each element stands for
// one pixel, from that pixel alone (a flat cell); the layout is the fill's.
class HtmlShapeFormatter : public HtmlTextFormatter
{
public:
    // onePerPixel: lines are made from single rows of pixels, one per element.
    HtmlShapeFormatter(int fontSize, const QByteArray &lineEnd, int width, int height,
                       bool onePerPixel = false, qsizetype blockBytes = DefaultBlockBytes);

    int RowsPerLine() const override { return m_onePerPixel ? 1 : SymbolSet::Rows; }
    // One pixel per element: each a flat cell of its colour.
    void FormatRow(int slot, const uchar *rgb) override;

protected:
    // rows: SymbolSet::Rows rows of width * SymbolSet::Columns samples (R, G, B bytes).
    void FormatRows(int slot, const uchar *const *rows) override;

private:
    // The symbol of a flat cell of colour rgb.
    int FlatSymbol(const uchar *rgb);
    // Writes the colours of row slot from m_means and the characters from m_symbols.
    void WriteSlot(int slot);

    SymbolSet m_set;
    CellMatcher m_matcher;
    std::vector<uchar> m_means; // one colour per element of the row being formatted
    std::vector<int> m_symbols; // one symbol index per element
    bool m_onePerPixel;
    // A flat cell's symbol by its weighted sum 30 R + 59 G + 11 B, which alone decides it; -1
    // until first needed.
    std::vector<qint16> m_flat;
};
