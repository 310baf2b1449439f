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

    // arguments include the program name first, decoded as FileName::DecodeArguments() does.
    Result Parse(const QStringList &arguments);
    const ConvertOptions &Options() const { return m_options; }
    // Why Parse() gave UsageError.
    QString ErrorText() const { return m_error; }
    QString HelpText() const;

private:
    Result Fail(const QString &error);
    // The value of a size option as a positive number, or 0 (and an error) when it is not one.
    int PositiveValue(const QCommandLineOption &option);

    QCommandLineParser m_parser;
    QCommandLineOption m_mode;
    QCommandLineOption m_fill;
    QCommandLineOption m_fontSize;
    QCommandLineOption m_output;
    QCommandLineOption m_outputDir;
    QCommandLineOption m_jobs;
    QCommandLineOption m_width;
    QCommandLineOption m_height;
    QCommandLineOption m_fit;
    QCommandLineOption m_cellAspect;
    QCommandLineOption m_upscale;
    QCommandLineOption m_noFit;
    QCommandLineOption m_colors;
    QCommandLineOption m_symbols;
    QCommandLineOption m_fillBackground;
    QCommandLineOption m_invert;
    QCommandLineOption m_page;
    QCommandLineOption m_background;
    QCommandLineOption m_noOrientation;
    QCommandLineOption m_recursive;
    QCommandLineOption m_info;
    QCommandLineOption m_dryRun;
    QCommandLineOption m_maxPixels;
    QCommandLineOption m_keepDamaged;
    QCommandLineOption m_frames;
    QCommandLineOption m_loops;
    QCommandLineOption m_help;
    QCommandLineOption m_version;
    ConvertOptions m_options;
    QString m_error;
};
