#pragma once

#include <QString>

// One picture to convert (or describe) and where its output goes.
struct ConvertJob
{
    QString input;           // as given or as listed from a folder argument
    QString output;          // empty with --info; "-" is standard output
    bool fromFolder = false; // found in a folder argument: a non-picture is skipped, not a failure
    QString refusal;         // set when the job must not run; the reason why it fails
};
