/*
 * Runs a parsed command. Run() captures standard input when "-" is given and builds the job list,
 * then chooses a path: describe the pictures (--info), count their output (--dry-run), convert
 * files on a thread pool with a progress bar, or write pictures one by one to standard output,
 * playing an animation on a terminal. Messages go to standard error with a prefix, and names pass
 * through FileName::Display. Each path returns 1 when any picture failed and 0 otherwise, except
 * that a job list that cannot be built gives 2 and an interruption calls Interruption::Die().
 */
#include "ConvertCommand.h"

#include "AnsiFormatter.h"
#include "CPictureConverter.h"
#include "ConvertTask.h"
#include "FileName.h"
#include "FileSink.h"
#include "Interruption.h"
#include "JobList.h"
#include "OutputBuffer.h"
#include "PictureSource.h"
#include "ProgressBar.h"
#include "RowProgress.h"
#include "StandardInput.h"
#include "TerminalPlayer.h"
#include "TerminalSize.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The prefix goes before every message that PrintError() and ConvertAll's bar write to standard
// error.
const QString Prefix = u"tavoline-convert: "_s;

// Writes the text as UTF-8 after FileName::Display, so a raw name's stray bytes show as U+FFFD;
// nothing is flushed here.
void Write(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = FileName::Display(text).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

} // namespace

ConvertCommand::ConvertCommand(const ConvertOptions &options) : m_options(options)
{
}

// Each message is one line, flushed at once.
void ConvertCommand::PrintError(const QString &text)
{
    Write(stderr, Prefix + text + u'\n');
    std::fflush(stderr);
}

// Standard input is captured first because the job list is given its path. --info returns before
// the output folder check because it writes nothing. The terminal fit comes before the dry run.
int ConvertCommand::Run()
{
    StandardInput standardInput;
    // Standard input is read only when "-" is among the inputs, and CommandLine makes it the only
    // input in that case.
    if (m_options.inputs.contains(u"-"_s) && !standardInput.Capture()) {
        PrintError(standardInput.ErrorString());
        return 1;
    }
    JobList jobs;
    // A job list that cannot be built counts as a usage problem: status 2, followed by a pointer
    // to --help.
    if (!jobs.Build(m_options, standardInput.Path())) {
        PrintError(jobs.ErrorText());
        PrintError(u"try 'tavoline-convert --help' for more information"_s);
        return 2;
    }
    if (m_options.info)
        return Describe(jobs);

    // The output folder is tested once, before anything is converted, so that a missing folder
    // fails one time rather than once per picture. The message tells a non-folder apart from a
    // missing entry.
    if (!m_options.outputDir.isEmpty() && !QFileInfo(m_options.outputDir).isDir()) {
        PrintError(QFileInfo::exists(m_options.outputDir)
                       ? u"%1: not a folder"_s.arg(m_options.outputDir)
                       : u"%1: output folder does not exist"_s.arg(m_options.outputDir));
        return 1;
    }
    // A dry run counts what the run would write, fitted as it would be.
    FitToTerminal(jobs);
    if (m_options.dryRun)
        return DryRun(jobs);
    // Pictures go to standard output one at a time only when every job writes to "-"; any file
    // output goes through ConvertAll's thread pool. An empty job list also goes to ConvertAll.
    const bool toStandardOutput =
        !jobs.Jobs().isEmpty() && std::all_of(jobs.Jobs().cbegin(), jobs.Jobs().cend(),
                                              [](const ConvertJob &job) { return job.output == u"-"; });
    if (!toStandardOutput)
        return ConvertAll(jobs);
    // One after another, as they are named: several pictures on a terminal.
    for (const QString &skipped : jobs.Skipped())
        PrintError(skipped);
    // Each ConvertToStandardOutput() call returns 0 or 1, so failures counts the pictures that
    // failed.
    int failures = 0;
    for (const ConvertJob &job : jobs.Jobs())
        failures += ConvertToStandardOutput(job);
    return failures > 0 ? 1 : 0;
}

// Sets a fit box from the terminal only when no size was asked for, --no-fit is absent, standard
// output is a terminal and some job writes to it.
void ConvertCommand::FitToTerminal(const JobList &jobs)
{
    const OutputSize &size = m_options.size;
    if (m_options.noFit || size.width > 0 || size.height > 0 || size.fit.isValid() ||
        isatty(STDOUT_FILENO) != 1)
        return;
    if (std::none_of(jobs.Jobs().cbegin(), jobs.Jobs().cend(),
                     [](const ConvertJob &job) { return job.output == u"-"; }))
        return;
    const QSize terminal = TerminalSize::Of(STDOUT_FILENO);
    // A whole picture stays in view in ansi mode, its last line above the prompt; the other modes'
    // lines are long and many, and only their width is fitted.
    const int rows =
        m_options.mode == Ansi && terminal.height() > 1 ? terminal.height() - 1 : OutputSize::MaxSide;
    // A wide fill character takes two columns.
    const int columns =
        terminal.width() / (m_options.mode == Ansi ? m_options.ansiStyle.ColumnsPerElement() : 1);
    // The clamp turns a terminal narrower than one element, or one whose width comes back as 0,
    // into a width of 1.
    m_options.size.fit = QSize(std::clamp(columns, 1, OutputSize::MaxSide), rows);
}

// Converts files in parallel while this thread alone prints. Each ConvertTask posts its result to
// the event loop, collect() counts it and moves the bar, and the loop quits when every job has
// reported. Skips found while building the jobs are shown first and counted in the summary.
int ConvertCommand::ConvertAll(const JobList &jobs)
{
    const QList<ConvertJob> &list = jobs.Jobs();
    const qsizetype total = list.size();
    const bool terminal = isatty(STDERR_FILENO) == 1;
    ProgressBar bar(stderr, total, terminal);
    for (const QString &skipped : jobs.Skipped())
        bar.Message(Prefix + skipped);
    bar.Update(0, QString());

    Interruption::Install();
    const std::atomic_bool *cancel = Interruption::Flag();
    QElapsedTimer clock;
    clock.start();
    qsizetype finished = 0;
    int failures = 0;
    qsizetype converted = 0;
    qsizetype skipped = jobs.Skipped().size();
    qint64 bytes = 0;
    QEventLoop loop;
    // Results come back to this thread, which alone prints.
    // One picture has no bar of pictures: once it has taken a while, a bar of its rows instead.
    RowProgress rowProgress(total == 1 && terminal, total == 1 ? list.constFirst().input : QString(),
                            [&] { return OutputRows(list.constFirst()); });
    // collect() runs only on this thread, reached through queued calls, so the counters and the
    // bar are touched from one thread. result.index picks the job.
    auto collect = [&](const ConvertResult &result) {
        rowProgress.Finish();
        const ConvertJob &job = list.at(result.index);
        if (result.status == ConvertResult::Failed) {
            ++failures;
            bar.Message(Prefix + job.input + u": "_s + result.reason);
        } else if (result.status == ConvertResult::Skipped) {
            ++skipped;
            bar.Message(Prefix + job.input + u": skipped ("_s + result.reason + u')');
        } else if (result.status == ConvertResult::Converted) {
            ++converted;
            bytes += result.bytes;
            if (!result.note.isEmpty())
                bar.Message(Prefix + job.input + u": "_s + result.note);
            if (!result.warning.isEmpty())
                bar.Message(Prefix + job.input + u": warning: "_s + result.warning);
        }
        bar.Update(++finished, job.input);
        if (finished == total)
            loop.quit();
    };

    {
        QThreadPool pool;
        // The thread count is at most the --jobs value, at most one per picture, and at least one
        // even with no jobs. For example, -j 8 with 3 pictures gives 3 threads.
        pool.setMaxThreadCount(int(std::min<qsizetype>(m_options.jobs, std::max<qsizetype>(total, 1))));
        for (qsizetype i = 0; i < total; ++i) {
            pool.start(new ConvertTask(
                i, list.at(i), m_options, cancel,
                [&loop, collect](const ConvertResult &r) {
                    QMetaObject::invokeMethod(
                        &loop, [collect, r] { collect(r); }, Qt::QueuedConnection);
                },
                rowProgress.Counter()));
        }
        // With no jobs nothing would ever quit the loop, so the loop is not started.
        if (total > 0)
            loop.exec();
        // All tasks finish, and the pool is destroyed at the end of this block, before the bar is
        // finished and the counters are read.
        pool.waitForDone();
    }
    bar.Finish();

    // After an interrupt, "interrupted" is printed and Interruption::Die() is called before any
    // summary.
    if (cancel->load()) {
        PrintError(u"interrupted"_s);
        Interruption::Die();
    }
    // A summary appears only when more than one picture was named or found, counting the skips
    // from building. For example: "3 converted, 1 failed, 0 skipped, 5120 bytes written, 1.25 s".
    if (total + jobs.Skipped().size() > 1) {
        PrintError(u"%1 converted, %2 failed, %3 skipped, %4 bytes written, %5 s"_s.arg(converted)
                       .arg(failures)
                       .arg(skipped)
                       .arg(bytes)
                       .arg(double(clock.elapsed()) / 1000, 0, 'f', 2));
    }
    return failures > 0 ? 1 : 0;
}

// Converts one picture to standard output. A refused job fails at once, and Prepare() opens the
// picture. In ansi mode on a terminal an animation is played; otherwise rows are streamed from a
// worker thread while this thread runs an event loop.
int ConvertCommand::ConvertToStandardOutput(const ConvertJob &job)
{
    if (!job.refusal.isEmpty()) {
        PrintError(job.input + u": "_s + job.refusal);
        return 1;
    }
    // As for files, the picture is opened once, by the conversion: testing it first would load
    // every image plugin Qt has (2 MiB more) just to ask them.
    CPictureConverter converter;
    QSize pictureSize;
    DecodeError error;
    if (!ConvertTask::Prepare(converter, job, m_options, pictureSize, nullptr, &error))
        return ReportUnread(job, error);
    // The note is worked out now but printed only after the output has been written.
    const QString note = ConvertTask::SizeNote(m_options, pictureSize);
    // On a terminal an animation plays, unless one frame was asked for.
    if (m_options.mode == Ansi && isatty(STDOUT_FILENO) == 1 &&
        (!m_options.framesGiven || m_options.frames == CPictureConverter::AllFrames)) {
        const int played = Play(converter, job);
        // Play() returns -1 for a still or unreadable picture, which then falls through to the
        // normal conversion.
        if (played >= 0) {
            if (played == 0 && !note.isEmpty())
                PrintError(job.input + u": "_s + note);
            return played;
        }
    }
    Interruption::Install();
    converter.SetCancelFlag(Interruption::Flag());
    // Rows go out as they are decoded, through a bounded buffer, never the whole output at once.
    // The conversion runs on a thread of its own, so that a bar of its rows can show meanwhile on
    // a terminal (not the one the output goes to).
    std::fflush(stdout);
    // For example, output redirected to a file while standard error is a terminal gets a bar, and
    // output shown on the terminal gets none.
    RowProgress rowProgress(isatty(STDERR_FILENO) == 1 && isatty(STDOUT_FILENO) != 1, job.input,
                            [&] { return OutputRows(job); });
    converter.SetProgressCounter(rowProgress.Counter());
    int converted = 0;
    QEventLoop loop;
    // converted is written by the worker and read only after wait() has returned.
    QThread *worker = QThread::create([&] {
        converted = converter.ConvertToStream(job.SourcePath(), STDOUT_FILENO, u"standard output"_s);
    });
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    delete worker;
    rowProgress.Finish();
    // Zero from ConvertToStream() means failure. After an interrupt the program ends; any other
    // failure is reported as an unreadable picture.
    if (!converted) {
        if (Interruption::Flag()->load()) {
            // Lines end with a reset, but a line may have been cut off while it was written.
            if (m_options.mode == Ansi && m_options.ansiStyle.colors != AnsiStyle::Colors::None) {
                // A colour reset and a line feed end the cut-off line, so the terminal does not
                // keep its last colours.
                const QByteArray reset = AnsiFormatter::Reset() + '\n';
                OutputBuffer::WriteFully(STDOUT_FILENO, reset.constData(), size_t(reset.size()));
            }
            PrintError(u"interrupted"_s);
            Interruption::Die();
        }
        return ReportUnread(job, converter.Error());
    }
    if (!note.isEmpty())
        PrintError(job.input + u": "_s + note);
    if (!converter.Warning().isEmpty())
        PrintError(job.input + u": warning: "_s + converter.Warning());
    return 0;
}

// Returns -1 when the picture cannot be opened as frames or has fewer than two, so the caller
// converts it the normal way; 0 when it played; 1 when writing failed. Frames are rendered as the
// player asks for them, using the delays as shown and the number of output lines each frame is
// drawn over.
int ConvertCommand::Play(CPictureConverter &converter, const ConvertJob &job)
{
    Interruption::Install();
    const std::atomic_bool *cancel = Interruption::Flag();
    converter.SetCancelFlag(cancel);
    // A still picture, or one that cannot be read: converted as usual, which tells the failure.
    if (!converter.OpenFrames(job.SourcePath()) || converter.HeldPicture()->FrameCount() < 2)
        return -1;
    const PictureSource &picture = *converter.HeldPicture();
    std::fflush(stdout);
    SteadyClock clock;
    // The sink reports success only when every byte was written, which is when WriteFully()
    // returns 0.
    TerminalPlayer player(clock, [](const QByteArray &bytes) {
        return OutputBuffer::WriteFully(STDOUT_FILENO, bytes.constData(), size_t(bytes.size())) == 0;
    });
    // A --loops value of 0 or more wins; a negative value takes the picture's own loop count.
    const int loops = m_options.loops >= 0 ? m_options.loops : picture.LoopCount();
    const TerminalPlayer::Result result = player.Play(
        CPictureConverter::ShownDelays(picture), converter.OutputLines(picture), loops,
        [&](int index, QByteArray &out) { return converter.RenderFrame(index, out); }, cancel);
    if (result == TerminalPlayer::Cancelled || cancel->load()) {
        PrintError(u"interrupted"_s);
        Interruption::Die();
    }
    if (result == TerminalPlayer::Failed) {
        PrintError(job.input + u": "_s +
                   (converter.ErrorString().isEmpty() ? u"cannot write to standard output"_s
                                                      : converter.ErrorString()));
        return 1;
    }
    if (!converter.Warning().isEmpty())
        PrintError(job.input + u": warning: "_s + converter.Warning());
    return 0;
}

// Gives the output's row count for the row bar, or -1 when the size cannot be worked out. The byte
// count from bare line feeds is not used.
int ConvertCommand::OutputRows(const ConvertJob &job) const
{
    QSize size;
    return ConvertTask::OutputBytes(job, m_options, QByteArrayLiteral("\n"), &size) < 0 ? -1 : size.height();
}

// A refusal decided while building the jobs takes precedence over the decode error.
// ConvertTask::Failed() decides whether the error is a failure or a skip, and a skip prints
// "skipped (...)" and returns 0.
int ConvertCommand::ReportUnread(const ConvertJob &job, const DecodeError &error)
{
    if (!job.refusal.isEmpty()) {
        PrintError(job.input + u": "_s + job.refusal);
        return 1;
    }
    const ConvertResult result = ConvertTask::Failed(0, job, error);
    if (result.status == ConvertResult::Skipped) {
        PrintError(job.input + u": skipped ("_s + result.reason + u')');
        return 0;
    }
    PrintError(job.input + u": "_s + result.reason);
    return 1;
}

// Reads each picture's header with the orientation setting and prints its size, format and frames,
// together with the output's size and byte count from ConvertTask::OutputBytes() given that header
// information.
int ConvertCommand::Describe(const JobList &jobs)
{
    for (const QString &skipped : jobs.Skipped())
        PrintError(skipped);
    int failures = 0;
    for (const ConvertJob &job : jobs.Jobs()) {
        PictureInfo info;
        DecodeOptions header;
        header.applyOrientation = m_options.applyOrientation;
        DecodeError error;
        if (job.refusal.isEmpty() && PictureSource::Info(job.SourcePath(), info, header, &error)) {
            // The byte count is that of an output file (CR LF line ends); ansi mode writes to
            // standard output (bare line feeds).
            QSize size;
            const QByteArray lineEnd =
                m_options.mode == Ansi ? QByteArrayLiteral("\n") : QByteArrayLiteral("\r\n");
            const qint64 bytes = ConvertTask::OutputBytes(job, m_options, lineEnd, &size, nullptr, &info);
            // An animation's frames and how long one showing lasts, as it is played.
            QString frames;
            if (info.frames > 1) {
                // The seconds get two decimals with trailing zeros cut: 1500 ms gives "1.5", and
                // 2000 ms goes from "2.00" to "2." and then "2".
                QString seconds = QString::number(double(info.durationMs) / 1000, 'f', 2);
                while (seconds.endsWith(u'0'))
                    seconds.chop(1);
                if (seconds.endsWith(u'.'))
                    seconds.chop(1);
                frames = u", %1 frames, %2 s"_s.arg(info.frames).arg(seconds);
            }
            const QString line = u"%1 x %2, %3%4, output %5 x %6, %7 bytes"_s.arg(info.width)
                                     .arg(info.height)
                                     .arg(info.formatText, frames)
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(bytes);
            // The picture's name is prefixed only when several pictures are described.
            Write(stdout, (jobs.Several() ? job.input + u": "_s : QString()) + line + u'\n');
            continue;
        }
        // stdout is flushed before the error goes to stderr so the lines keep their order on a
        // shared terminal.
        std::fflush(stdout);
        failures += ReportUnread(job, error);
    }
    // A failed final flush, such as to a closed pipe, fails the whole command.
    if (std::fflush(stdout) != 0) {
        PrintError(u"cannot write to standard output: "_s + QString::fromLocal8Bit(std::strerror(errno)));
        return 1;
    }
    return failures > 0 ? 1 : 0;
}

// Counts what each job would write, using the line ends the real output would get: bare line feeds
// for standard output, and for a file whatever FileSink::LineEndFor() picks for its name.
int ConvertCommand::DryRun(const JobList &jobs)
{
    for (const QString &skipped : jobs.Skipped())
        PrintError(skipped);
    int failures = 0;
    qsizetype outputs = 0;
    qint64 total = 0;
    for (const ConvertJob &job : jobs.Jobs()) {
        const QByteArray lineEnd =
            job.output == u"-" ? QByteArrayLiteral("\n") : FileSink::LineEndFor(job.output);
        DecodeError error;
        const qint64 bytes =
            job.refusal.isEmpty() ? ConvertTask::OutputBytes(job, m_options, lineEnd, nullptr, &error) : -1;
        if (bytes >= 0) {
            ++outputs;
            total += bytes;
            Write(stdout, u"%1: %2 bytes\n"_s.arg(job.output).arg(bytes));
            continue;
        }
        std::fflush(stdout);
        failures += ReportUnread(job, error);
    }
    // For example: "total: 2048 bytes in 1 file".
    Write(stdout,
          u"total: %1 bytes in %2 %3\n"_s.arg(total).arg(outputs).arg(outputs == 1 ? u"file"_s : u"files"_s));
    if (std::fflush(stdout) != 0) {
        PrintError(u"cannot write to standard output: "_s + QString::fromLocal8Bit(std::strerror(errno)));
        return 1;
    }
    return failures > 0 ? 1 : 0;
}
