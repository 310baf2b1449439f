#pragma once

// How the files of a batch ended. Skipped are the files that are not pictures and the entries
// that are not regular files (named pipes, sockets, devices, broken links); folders count as
// nothing, and so do the batch's own outputs that the listing meets again.
struct BatchCounts
{
    int converted = 0;
    int failed = 0;
    int skipped = 0;

    bool AllConverted() const { return failed == 0 && skipped == 0; }
};
