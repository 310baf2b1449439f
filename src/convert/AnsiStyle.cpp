/*
 * Maps environment values and option names to a colour depth and a symbol set. The name parsers
 * leave their output untouched and return false on an unknown name.
 */
#include "AnsiStyle.h"

// noColor wins over everything. Then COLORTERM of truecolor or 24bit, in any case, wins over TERM.
// After that, an empty or "dumb" TERM means none, a TERM containing 256color or 256-color means
// 256, and any other TERM means 16. So TERM=xterm-256color with COLORTERM unset gives Colors256.
AnsiStyle::Colors AnsiStyle::ColorsFromEnvironment(const QByteArray &colorTerm, const QByteArray &term,
                                                   bool noColor)
{
    if (noColor)
        return Colors::None;
    const QByteArray truecolor = colorTerm.toLower();
    if (truecolor == "truecolor" || truecolor == "24bit")
        return Colors::Full;
    if (term.isEmpty() || term == "dumb")
        return Colors::None;
    if (term.contains("256color") || term.contains("256-color"))
        return Colors::Colors256;
    return Colors::Colors16;
}

bool AnsiStyle::ColorsFromName(const QString &name, Colors &colors)
{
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
    if (name == QLatin1StringView("fill"))
        symbols = Symbols::Fill;
    else if (name == QLatin1StringView("half"))
        symbols = Symbols::Half;
    else if (name == QLatin1StringView("ramp"))
        symbols = Symbols::Ramp;
    else
        return false;
    return true;
}
