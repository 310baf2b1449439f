#pragma once

// Output formats, the first three numbered as the main dialog's radio group numbers them.
enum OutputMode : int
{
    HtmlText = 0,  // coloured fill characters, written as ".html"
    HtmlTable = 1, // coloured table cells, written as ".html"
    Txt = 2,       // brightness ramp characters, written as ".txt"
    Ansi = 3,      // lines for a terminal, coloured by escape sequences (the command line only)
};

// ".html" for the two HTML modes, ".txt" otherwise.
inline const char *OutputExtension(int mode)
{
    return mode < Txt ? ".html" : ".txt";
}
