#include "CommandLine.h"

#include "CPictureConverter.h"
#include "RawArguments.h"

#include <QThread>

using namespace Qt::StringLiterals;

CommandLine::CommandLine()
    : m_mode({u"m"_s, u"mode"_s},
             u"Output format: html (coloured characters), table (coloured table "
             u"cells) or txt (brightness ramp). Default: html."_s,
             u"html|table|txt"_s, u"html"_s),
      m_fill({u"f"_s, u"fill"_s}, u"Fill character of html mode: the first character of TEXT. Default: 0."_s,
             u"TEXT"_s, u"0"_s),
      m_fontSize({u"s"_s, u"font-size"_s},
                 u"Font size in pixels of html mode; below 2 counts as 2. Default: 10."_s, u"N"_s, u"10"_s),
      m_output({u"o"_s, u"output"_s}, u"Write the output of the one picture to FILE; - is standard output."_s,
               u"FILE"_s),
      m_outputDir({u"d"_s, u"output-dir"_s}, u"Write every output into the folder DIR."_s, u"DIR"_s),
      m_jobs({u"j"_s, u"jobs"_s}, u"Convert N pictures at once. Default: the number of processors."_s,
             u"N"_s),
      m_info(u"info"_s, u"Print each picture's size and format instead of converting it."_s),
      m_help({u"h"_s, u"help"_s}, u"Show this help and exit."_s),
      m_version(u"version"_s, u"Show the version and exit."_s)
{
    m_parser.setApplicationDescription(
        u"Converts pictures into text pictures, one element per pixel, written next to each picture as "
        u"PICTURE.html or PICTURE.txt. A folder converts every file in it (not its sub-folders).\n"
        u"Exit status: 0 all converted, 1 some failed, 2 usage error."_s);
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    m_parser.addOptions(
        {m_mode, m_fill, m_fontSize, m_output, m_outputDir, m_jobs, m_info, m_help, m_version});
    m_parser.addPositionalArgument(u"pictures"_s, u"Pictures and folders to convert."_s,
                                   u"PICTURE|FOLDER..."_s);
}

CommandLine::Result CommandLine::Fail(const QString &error)
{
    m_error = error;
    return UsageError;
}

CommandLine::Result CommandLine::Parse(const QStringList &arguments)
{
    if (!m_parser.parse(arguments))
        return Fail(m_parser.errorText());
    if (m_parser.isSet(m_help))
        return Help;
    if (m_parser.isSet(m_version))
        return Version;

    ConvertOptions options;
    const QString mode = m_parser.value(m_mode);
    if (mode == u"html")
        options.mode = HtmlText;
    else if (mode == u"table")
        options.mode = HtmlTable;
    else if (mode == u"txt")
        options.mode = Txt;
    else
        return Fail(u"unknown mode '%1' (use html, table or txt)"_s.arg(mode));

    bool ok = false;
    options.fontSize = m_parser.value(m_fontSize).toInt(&ok);
    if (!ok)
        return Fail(u"font size '%1' is not a number"_s.arg(m_parser.value(m_fontSize)));
    options.fontSize = std::max(options.fontSize, 2);

    // The fill matters in html mode only; the other modes accept any text, as the window does.
    options.fill = RawArguments::Encode(m_parser.value(m_fill));
    if (options.mode == HtmlText) {
        if (options.fill.isEmpty())
            return Fail(u"the fill character must not be empty"_s);
        CPictureConverter check;
        if (!check.SetFillFromText(options.fill))
            return Fail(u"the fill text is not valid UTF-8"_s);
    }

    options.jobs = QThread::idealThreadCount();
    if (m_parser.isSet(m_jobs)) {
        options.jobs = m_parser.value(m_jobs).toInt(&ok);
        if (!ok || options.jobs < 1)
            return Fail(u"jobs '%1' is not a positive number"_s.arg(m_parser.value(m_jobs)));
    }

    options.info = m_parser.isSet(m_info);
    options.inputs = m_parser.positionalArguments();
    if (options.inputs.isEmpty())
        return Fail(u"no picture given"_s);

    if (m_parser.isSet(m_output)) {
        options.output = m_parser.value(m_output);
        if (options.output.isEmpty())
            return Fail(u"the output file name is empty"_s);
        if (options.inputs.size() != 1)
            return Fail(u"--output takes exactly one picture"_s);
        if (m_parser.isSet(m_outputDir))
            return Fail(u"--output and --output-dir cannot be combined"_s);
    }
    if (m_parser.isSet(m_outputDir)) {
        options.outputDir = m_parser.value(m_outputDir);
        if (options.outputDir.isEmpty())
            return Fail(u"the output folder name is empty"_s);
    }
    if (options.info && (!options.output.isEmpty() || !options.outputDir.isEmpty()))
        return Fail(u"--info writes no output; it cannot be combined with --output or --output-dir"_s);

    m_options = options;
    return Run;
}

QString CommandLine::HelpText() const
{
    // Qt names the program by the path it was started with; the usage line reads better without it.
    QString text = m_parser.helpText();
    const qsizetype options = text.indexOf(u" [options]"_s);
    const qsizetype lineEnd = text.indexOf(u'\n');
    if (text.startsWith(u"Usage: "_s) && options > 0 && (lineEnd < 0 || options < lineEnd))
        text.replace(7, options - 7, u"tavoline-convert"_s);
    return text;
}
