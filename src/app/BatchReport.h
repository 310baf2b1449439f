#pragma once

#include "BatchCounts.h"

#include <QString>

// What a batch task reports, in order: that it runs, how many entries it is about to convert,
// each picture as it starts on it, and how it ended.
struct BatchReport
{
    enum Kind
    {
        Running,
        Counted,    // entries: the regular files of the source folder
        Converting, // inputPath
        Ended,      // completed (false when stopped), outputFolder (the folder at the end), counts
    };

    Kind kind = Running;
    int entries = 0;
    QString inputPath;
    bool completed = false;
    QString outputFolder;
    BatchCounts counts;
};
