/*
 * Takes the window size from the terminal's ioctl and fills in missing values from COLUMNS and
 * LINES. Only the width falls back to DefaultColumns.
 */
#include "TerminalSize.h"

#include <sys/ioctl.h>

namespace {

// Parses a positive integer, ignoring surrounding whitespace. Anything else, including "0", "-5"
// or an empty value, gives 0.
int Positive(const QByteArray &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value > 0 ? value : 0;
}

} // namespace

QSize TerminalSize::Of(int fd)
{
    winsize size = {};
    // A failed ioctl (fd is not a terminal) counts as zero columns and rows, so both fall back.
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0)
        size = {};
    return FromValues(size.ws_col, size.ws_row, qgetenv("COLUMNS"), qgetenv("LINES"));
}

QSize TerminalSize::FromValues(int columns, int rows, const QByteArray &columnsVariable,
                               const QByteArray &linesVariable)
{
    if (columns <= 0) {
        columns = Positive(columnsVariable);
        if (columns <= 0)
            columns = DefaultColumns;
    }
    if (rows <= 0)
        rows = Positive(linesVariable);
    return {columns, rows};
}
