#pragma once

// Output formats, numbered as the main dialog's radio group numbers them.
enum OutputMode : int
{
    HtmlText = 0,  // coloured fill characters, written as ".html"
    HtmlTable = 1, // coloured table cells, written as ".html"
    Txt = 2,       // brightness ramp characters, written as ".txt"
};

// ".html" for the two HTML modes, ".txt" otherwise.
inline const char *OutputExtension(int mode)
{
    return mode < Txt ? ".html" : ".txt";
}
