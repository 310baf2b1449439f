#pragma once

#include <QByteArray>
#include <QString>

// How the terminal mode draws a picture: the colours the terminal is told to use, the
// characters that stand for the pixels, and whether the brightness ramp is turned round.
class AnsiStyle
{
public:
    enum class Colors
    {
        Full,      // 24-bit colour escapes
        Colors256, // the 6 x 6 x 6 cube and the grey ramp of 256-colour terminals
        Colors16,  // the eight colours and their bright forms
        None,      // no escape sequences at all
    };
    enum class Symbols
    {
        Fill, // the fill character in each pixel's colour
        Half, // the upper half block: two pixels, one above the other, in each character cell
        Ramp, // the brightness ramp characters, coloured
        // Shapes matched to each cell's picture (SymbolSet, CellMatcher), with their colours:
        Blocks,   // block elements
        Sextants, // block elements of 2 x 3
        Braille,  // braille patterns
        Ascii,    // printable ASCII
        All,      // all of these
    };

    // The colours a terminal of these environment values shows: COLORTERM truecolor or 24bit
    // is full colour, a TERM naming 256 colours the 256-colour palette, dumb or none no colour,
    // any other terminal the 16 colours. NO_COLOR set to anything turns colour off.
    static Colors ColorsFromEnvironment(const QByteArray &colorTerm, const QByteArray &term, bool noColor);
    // The names the command line takes; false for any other name.
    static bool ColorsFromName(const QString &name, Colors &colors);
    static bool SymbolsFromName(const QString &name, Symbols &symbols);

    // Picture rows one output line shows.
    int RowsPerLine() const { return symbols == Symbols::Half ? 2 : 1; }
    // Whether each cell's symbol is matched to its shape, from SampleColumns() x SampleRows()
    // samples of the picture per cell.
    bool IsMatched() const { return symbols >= Symbols::Blocks; }
    int SampleColumns() const;
    int SampleRows() const;
    // Terminal columns one element takes: two for a wide fill character (Chinese, Japanese,
    // Korean, full-width forms, most emoji), else one. Without colours the fill is not drawn.
    int ColumnsPerElement() const
    {
        return symbols == Symbols::Fill && colors != Colors::None && IsWide(fill) ? 2 : 1;
    }
    // Width of one element as shown divided by its height: a half block holds a square pixel,
    // a character cell is about twice as tall as wide, a wide character about square.
    double CellAspect() const { return symbols == Symbols::Half ? 1.0 : 0.5 * ColumnsPerElement(); }
    // True when the first character of utf8 takes two terminal columns (East Asian wide).
    static bool IsWide(const QByteArray &utf8);

    Colors colors = Colors::Full;
    Symbols symbols = Symbols::Half;
    bool invert = false;                      // dense ramp characters for light pixels
    bool fillBackground = false;              // fill and ramp: the background in the cell's colour too
    QByteArray fill = QByteArrayLiteral("0"); // one UTF-8 character, for Symbols::Fill
};
