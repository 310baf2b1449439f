#pragma once

#include <QByteArray>
#include <QSize>

// The size of the terminal that output goes to, in character cells.
class TerminalSize
{
public:
    // Columns and rows of the terminal on fd (TIOCGWINSZ). A terminal that tells no width (a
    // serial console says 0) is taken as COLUMNS wide, else as DefaultColumns; its rows are then
    // LINES, else 0: not known, no limit.
    static QSize Of(int fd);
    // The same rule on values already read.
    static QSize FromValues(int columns, int rows, const QByteArray &columnsVariable,
                            const QByteArray &linesVariable);

    static constexpr int DefaultColumns = 80;
};
