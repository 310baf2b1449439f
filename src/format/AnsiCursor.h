#pragma once

#include <QByteArray>

// The terminal's cursor sequences that draw the frames of an animation in place.
class AnsiCursor
{
public:
    static QByteArray Hide() { return QByteArrayLiteral("\x1b[?25l"); }
    static QByteArray Show() { return QByteArrayLiteral("\x1b[?25h"); }
    // Back to the first column of the line lines above (the lines just drawn, each ended by a line
    // end); nothing for 0.
    static QByteArray Up(int lines)
    {
        return lines > 0 ? "\r\x1b[" + QByteArray::number(lines) + 'A' : QByteArray();
    }
};
