#include "ConvertCommand.h"

#include "CPictureConverter.h"
#include "ConvertTask.h"
#include "FileName.h"
#include "Interruption.h"
#include "JobList.h"
#include "PictureSource.h"
#include "ProgressBar.h"
#include "RawArguments.h"
#include "StandardInput.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QThreadPool>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString Prefix = u"tavoline-convert: "_s;

void Write(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = FileName::Display(text).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

} // namespace

ConvertCommand::ConvertCommand(const ConvertOptions &options) : m_options(options)
{
}

void ConvertCommand::PrintError(const QString &text)
{
    Write(stderr, Prefix + text + u'\n');
    std::fflush(stderr);
}

int ConvertCommand::Run()
{
    StandardInput standardInput;
    if (m_options.inputs.contains(u"-"_s) && !standardInput.Capture()) {
        PrintError(standardInput.ErrorString());
        return 1;
    }
    JobList jobs;
    if (!jobs.Build(m_options, standardInput.Path())) {
        PrintError(jobs.ErrorText());
        PrintError(u"try 'tavoline-convert --help' for more information"_s);
        return 2;
    }
    if (m_options.info)
        return Describe(jobs);

    if (!m_options.outputDir.isEmpty() && !QFileInfo(m_options.outputDir).isDir()) {
        PrintError(QFileInfo::exists(m_options.outputDir)
                       ? u"%1: not a folder"_s.arg(m_options.outputDir)
                       : u"%1: output folder does not exist"_s.arg(m_options.outputDir));
        return 1;
    }
    if (m_options.dryRun)
        return DryRun(jobs);
    if (jobs.Jobs().size() == 1 && jobs.Jobs().constFirst().output == u"-")
        return ConvertToStandardOutput(jobs.Jobs().constFirst());
    return ConvertAll(jobs);
}

int ConvertCommand::ConvertAll(const JobList &jobs)
{
    const QList<ConvertJob> &list = jobs.Jobs();
    const qsizetype total = list.size();
    ProgressBar bar(stderr, total, isatty(STDERR_FILENO) == 1);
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
    auto collect = [&](const ConvertResult &result) {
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
            if (!result.warning.isEmpty())
                bar.Message(Prefix + job.input + u": warning: "_s + result.warning);
        }
        bar.Update(++finished, job.input);
        if (finished == total)
            loop.quit();
    };

    {
        QThreadPool pool;
        pool.setMaxThreadCount(int(std::min<qsizetype>(m_options.jobs, std::max<qsizetype>(total, 1))));
        for (qsizetype i = 0; i < total; ++i) {
            pool.start(
                new ConvertTask(i, list.at(i), m_options, cancel, [&loop, collect](const ConvertResult &r) {
                    QMetaObject::invokeMethod(
                        &loop, [collect, r] { collect(r); }, Qt::QueuedConnection);
                }));
        }
        if (total > 0)
            loop.exec();
        pool.waitForDone();
    }
    bar.Finish();

    if (cancel->load()) {
        PrintError(u"interrupted"_s);
        Interruption::Die();
    }
    if (total + jobs.Skipped().size() > 1) {
        PrintError(u"%1 converted, %2 failed, %3 skipped, %4 bytes written, %5 s"_s.arg(converted)
                       .arg(failures)
                       .arg(skipped)
                       .arg(bytes)
                       .arg(double(clock.elapsed()) / 1000, 0, 'f', 2));
    }
    return failures > 0 ? 1 : 0;
}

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
    if (!ConvertTask::Prepare(converter, job, m_options, pictureSize)) {
        PrintError(job.input +
                   (FileName::Exists(job.SourcePath()) ? u": not a picture"_s : u": no such file"_s));
        return 1;
    }
    Interruption::Install();
    converter.SetCancelFlag(Interruption::Flag());
    // Rows go out as they are decoded, through a bounded buffer, never the whole output at once.
    std::fflush(stdout);
    if (!converter.ConvertToStream(job.SourcePath(), STDOUT_FILENO, u"standard output"_s)) {
        if (Interruption::Flag()->load()) {
            PrintError(u"interrupted"_s);
            Interruption::Die();
        }
        // As for files: a missing file and a non-picture are named so, other failures by their reason.
        if (!FileName::Exists(job.SourcePath()))
            PrintError(job.input + u": no such file"_s);
        else if (!PictureSource::TestLoad(job.SourcePath()))
            PrintError(job.input + u": not a picture"_s);
        else
            PrintError(job.input + u": "_s + converter.ErrorString());
        return 1;
    }
    if (!converter.Warning().isEmpty())
        PrintError(job.input + u": warning: "_s + converter.Warning());
    return 0;
}

int ConvertCommand::ReportUnread(const ConvertJob &job)
{
    if (!job.refusal.isEmpty()) {
        PrintError(job.input + u": "_s + job.refusal);
        return 1;
    }
    if (job.fromFolder) {
        PrintError(job.input + u": skipped (not a picture)"_s);
        return 0;
    }
    PrintError(job.input + (FileName::Exists(job.SourcePath()) ? u": not a picture"_s : u": no such file"_s));
    return 1;
}

int ConvertCommand::Describe(const JobList &jobs)
{
    for (const QString &skipped : jobs.Skipped())
        PrintError(skipped);
    int failures = 0;
    for (const ConvertJob &job : jobs.Jobs()) {
        PictureInfo info;
        if (job.refusal.isEmpty() && PictureSource::Info(job.SourcePath(), info)) {
            // The byte count is that of an output file (CR LF line ends).
            QSize size;
            const qint64 bytes = ConvertTask::OutputBytes(job, m_options, QByteArrayLiteral("\r\n"), &size);
            const QString line = u"%1 x %2, %3, output %4 x %5, %6 bytes"_s.arg(info.width)
                                     .arg(info.height)
                                     .arg(info.formatText)
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(bytes);
            Write(stdout, (jobs.Several() ? job.input + u": "_s : QString()) + line + u'\n');
            continue;
        }
        std::fflush(stdout);
        failures += ReportUnread(job);
    }
    if (std::fflush(stdout) != 0) {
        PrintError(u"cannot write to standard output: "_s + QString::fromLocal8Bit(std::strerror(errno)));
        return 1;
    }
    return failures > 0 ? 1 : 0;
}

int ConvertCommand::DryRun(const JobList &jobs)
{
    for (const QString &skipped : jobs.Skipped())
        PrintError(skipped);
    int failures = 0;
    qsizetype outputs = 0;
    qint64 total = 0;
    for (const ConvertJob &job : jobs.Jobs()) {
        const QByteArray lineEnd = job.output == u"-" ? QByteArrayLiteral("\n") : QByteArrayLiteral("\r\n");
        const qint64 bytes = job.refusal.isEmpty() ? ConvertTask::OutputBytes(job, m_options, lineEnd) : -1;
        if (bytes >= 0) {
            ++outputs;
            total += bytes;
            Write(stdout, u"%1: %2 bytes\n"_s.arg(job.output).arg(bytes));
            continue;
        }
        std::fflush(stdout);
        failures += ReportUnread(job);
    }
    Write(stdout,
          u"total: %1 bytes in %2 %3\n"_s.arg(total).arg(outputs).arg(outputs == 1 ? u"file"_s : u"files"_s));
    if (std::fflush(stdout) != 0) {
        PrintError(u"cannot write to standard output: "_s + QString::fromLocal8Bit(std::strerror(errno)));
        return 1;
    }
    return failures > 0 ? 1 : 0;
}
