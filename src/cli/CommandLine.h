#pragma once

#include "ConvertOptions.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// Parses the arguments of tavoline-convert into ConvertOptions. Nothing here touches files.
class CommandLine
{
public:
    enum Result
    {
        Run,
        Help,
        Version,
        UsageError
    };

    CommandLine();

    // arguments include the program name first, decoded as RawArguments does.
    Result Parse(const QStringList &arguments);
    const ConvertOptions &Options() const { return m_options; }
    // Why Parse() gave UsageError.
    QString ErrorText() const { return m_error; }
    QString HelpText() const;

private:
    Result Fail(const QString &error);

    QCommandLineParser m_parser;
    QCommandLineOption m_mode;
    QCommandLineOption m_fill;
    QCommandLineOption m_fontSize;
    QCommandLineOption m_output;
    QCommandLineOption m_outputDir;
    QCommandLineOption m_jobs;
    QCommandLineOption m_info;
    QCommandLineOption m_help;
    QCommandLineOption m_version;
    ConvertOptions m_options;
    QString m_error;
};
