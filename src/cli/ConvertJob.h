#pragma once

#include <QString>

// One picture to convert (or describe) and where its output goes.
struct ConvertJob
{
    QString input;           // as given or as listed from a folder argument; "-" is standard input
    QString source;          // the file read, when it is not input (standard input's copy)
    QString output;          // empty with --info; "-" is standard output
    bool fromFolder = false; // found in a folder argument: a non-picture is skipped, not a failure
    bool makeFolder = false; // the output's folder is created as needed (a sub-folder under -d)
    QString refusal;         // set when the job must not run; the reason why it fails

    QString SourcePath() const { return source.isEmpty() ? input : source; }
};
