/*
 * Maps the command line's names and the environment to AnsiStyle's colours and symbols. It also
 * decides whether a fill character is wide, and gives the grid of samples a cell is drawn from.
 */
#include "AnsiStyle.h"

#include "SymbolSet.h"

AnsiStyle::Colors AnsiStyle::ColorsFromEnvironment(const QByteArray &colorTerm, const QByteArray &term,
                                                   bool noColor)
{
    // NO_COLOR overrides everything else. COLORTERM is compared case-insensitively and takes
    // precedence over TERM, so TrueColor with TERM dumb still gives full colour.
    if (noColor)
        return Colors::None;
    const QByteArray truecolor = colorTerm.toLower();
    if (truecolor == "truecolor" || truecolor == "24bit")
        return Colors::Full;
    if (term.isEmpty() || term == "dumb")
        return Colors::None;
    // xterm-256color gives the 256-colour palette; plain xterm gives the 16 colours.
    if (term.contains("256color") || term.contains("256-color"))
        return Colors::Colors256;
    return Colors::Colors16;
}

bool AnsiStyle::IsWide(const QByteArray &utf8)
{
    const QString text = QString::fromUtf8(utf8);
    if (text.isEmpty())
        return false;
    // A surrogate pair is joined into one code point; a lone high surrogate stays as it is and
    // falls in no range below. For example, U+4E2D is wide and '0' is not.
    const char32_t c = text.at(0).isHighSurrogate() && text.size() > 1
                           ? QChar::surrogateToUcs4(text.at(0), text.at(1))
                           : char32_t(text.at(0).unicode());
    // The East Asian Wide and Fullwidth blocks, as terminals draw them.
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
           (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

bool AnsiStyle::ColorsFromName(const QString &name, Colors &colors)
{
    // Names are matched exactly and case-sensitively; when false is returned, colors is left
    // unchanged.
    if (name == QLatin1StringView("full"))
        colors = Colors::Full;
    else if (name == QLatin1StringView("256"))
        colors = Colors::Colors256;
    else if (name == QLatin1StringView("16"))
        colors = Colors::Colors16;
    else if (name == QLatin1StringView("none"))
        colors = Colors::None;
    else
        return false;
    return true;
}

bool AnsiStyle::SymbolsFromName(const QString &name, Symbols &symbols)
{
    // As with colours, names must match exactly, and symbols is left unchanged when false is
    // returned.
    if (name == QLatin1StringView("fill"))
        symbols = Symbols::Fill;
    else if (name == QLatin1StringView("half"))
        symbols = Symbols::Half;
    else if (name == QLatin1StringView("ramp"))
        symbols = Symbols::Ramp;
    else if (name == QLatin1StringView("blocks"))
        symbols = Symbols::Blocks;
    else if (name == QLatin1StringView("sextants"))
        symbols = Symbols::Sextants;
    else if (name == QLatin1StringView("braille"))
        symbols = Symbols::Braille;
    else if (name == QLatin1StringView("ascii"))
        symbols = Symbols::Ascii;
    else if (name == QLatin1StringView("all"))
        symbols = Symbols::All;
    else
        return false;
    return true;
}

int AnsiStyle::SampleColumns() const
{
    // An unmatched style samples one column per cell.
    return IsMatched() ? SymbolSet::Columns : 1;
}

int AnsiStyle::SampleRows() const
{
    // An unmatched style takes RowsPerLine rows per line: 2 for half blocks, else 1.
    return IsMatched() ? SymbolSet::Rows : RowsPerLine();
}
