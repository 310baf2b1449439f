#include "ConvertCommand.h"

#include "CPictureConverter.h"
#include "ConvertTask.h"
#include "Interruption.h"
#include "JobList.h"
#include "PictureSource.h"
#include "ProgressBar.h"
#include "RawArguments.h"

#include <QCoreApplication>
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
    const QByteArray bytes = RawArguments::Encode(text);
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
    JobList jobs;
    if (!jobs.Build(m_options)) {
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
    if (m_options.output == u"-" && jobs.Jobs().size() == 1)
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
    qsizetype finished = 0;
    int failures = 0;
    QEventLoop loop;
    // Results come back to this thread, which alone prints.
    auto collect = [&](const ConvertResult &result) {
        const ConvertJob &job = list.at(result.index);
        if (result.status == ConvertResult::Failed) {
            ++failures;
            bar.Message(Prefix + job.input + u": "_s + result.reason);
        } else if (result.status == ConvertResult::Skipped) {
            bar.Message(Prefix + job.input + u": skipped ("_s + result.reason + u')');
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
    return failures > 0 ? 1 : 0;
}

int ConvertCommand::ConvertToStandardOutput(const ConvertJob &job)
{
    if (!job.refusal.isEmpty()) {
        PrintError(job.input + u": "_s + job.refusal);
        return 1;
    }
    CPictureConverter converter;
    m_options.Settings().ApplyTo(converter);
    Interruption::Install();
    converter.SetCancelFlag(Interruption::Flag());
    // Rows go out as they are decoded, through a bounded buffer, never the whole output at once.
    std::fflush(stdout);
    if (!converter.ConvertToStream(job.input, STDOUT_FILENO, u"standard output"_s)) {
        if (Interruption::Flag()->load()) {
            PrintError(u"interrupted"_s);
            Interruption::Die();
        }
        // As for files: a missing file and a non-picture are named so, other failures by their reason.
        if (!QFileInfo::exists(job.input))
            PrintError(job.input + u": no such file"_s);
        else if (!PictureSource::TestLoad(job.input))
            PrintError(job.input + u": not a picture"_s);
        else
            PrintError(job.input + u": "_s + converter.ErrorString());
        return 1;
    }
    return 0;
}

int ConvertCommand::Describe(const JobList &jobs)
{
    for (const QString &skipped : jobs.Skipped())
        PrintError(skipped);
    int failures = 0;
    for (const ConvertJob &job : jobs.Jobs()) {
        PictureInfo info;
        if (job.refusal.isEmpty() && PictureSource::Info(job.input, info)) {
            const QString line =
                u"大小: %1 * %2, 格式: %3"_s.arg(info.width).arg(info.height).arg(info.formatText);
            Write(stdout, (jobs.Several() ? job.input + u": "_s : QString()) + line + u'\n');
            continue;
        }
        std::fflush(stdout);
        if (!job.refusal.isEmpty()) {
            ++failures;
            PrintError(job.input + u": "_s + job.refusal);
        } else if (job.fromFolder) {
            PrintError(job.input + u": skipped (not a picture)"_s);
        } else {
            ++failures;
            PrintError(job.input +
                       (QFileInfo::exists(job.input) ? u": not a picture"_s : u": no such file"_s));
        }
    }
    if (std::fflush(stdout) != 0) {
        PrintError(u"cannot write to standard output: "_s + QString::fromLocal8Bit(std::strerror(errno)));
        return 1;
    }
    return failures > 0 ? 1 : 0;
}
