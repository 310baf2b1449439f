#pragma once

#include "ConvertOptions.h"
#include "DecodeError.h"

class CPictureConverter;
class JobList;
class ProgressBar;
struct ConvertJob;

// Runs what the command line asked for: converts the pictures (on a thread pool, one converter
// per picture), writes one to standard output, prints their information lines, or says what a
// run would write.
class ConvertCommand
{
public:
    explicit ConvertCommand(const ConvertOptions &options);

    // The exit status: 0 when every picture was converted (or described), 1 when any failed,
    // 2 for a usage error found only now. Failures and skipped entries are named on standard error.
    int Run();

private:
    int ConvertAll(const JobList &jobs);
    int ConvertToStandardOutput(const ConvertJob &job);
    // Plays the job's animation on the terminal of standard output: 0 when played, 1 when it
    // failed, -1 when the picture is not an animation (or cannot be read as one).
    int Play(CPictureConverter &converter, const ConvertJob &job);
    // Without a size option, output that goes to a terminal is made to fit in it.
    void FitToTerminal(const JobList &jobs);
    int Describe(const JobList &jobs);
    int DryRun(const JobList &jobs);
    static void PrintError(const QString &text);
    // The rows of the job's output, or -1 when the picture's size cannot be read.
    int OutputRows(const ConvertJob &job) const;
    // Names a job whose picture could not be read or converted (refused, or why error says); 1
    // when that is a failure, 0 for a non-picture found in a folder, which is passed over.
    static int ReportUnread(const ConvertJob &job, const DecodeError &error);

    ConvertOptions m_options;
};
