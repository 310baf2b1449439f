#pragma once

#include <QString>

// How one job ended.
struct ConvertResult
{
    enum Status
    {
        Converted,
        Skipped,
        Failed,
        Cancelled
    };

    qsizetype index = 0; // of the job in the JobList
    Status status = Failed;
    QString reason;   // for Skipped and Failed
    QString note;     // for Converted: what the user may not expect, such as a size kept smaller
    qint64 bytes = 0; // written, for Converted
    QString warning;  // for Converted: the damage of a picture kept with --keep-damaged
};
