/*
 * Turns the converting program's arguments into ConvertOptions. The constructor declares each
 * option with its help text and, for some, a default. Parse() reads the options in a fixed order,
 * checks each value and each combination, and stops at the first problem with a lowercase message
 * kept for ErrorText(). Options() holds a new result only after Parse() has returned Run; Help and
 * Version return before any value is checked. Nothing here opens or reads a file.
 */
#include "CommandLine.h"

#include "CPictureConverter.h"
#include "FileName.h"
#include "PageWrapper.h"
#include "PictureSource.h"

#include <QRegularExpression>
#include <QThread>

using namespace Qt::StringLiterals;

// An option given a final string gets it as its default, so value() returns that string when the
// option is absent while isSet() stays false. Mode, fill, font size, symbols and frames have
// defaults, and several checks below use isSet() for exactly that reason.
CommandLine::CommandLine()
    : m_mode({u"m"_s, u"mode"_s},
             u"Output format: html (coloured characters), table (coloured table "
             u"cells), txt (brightness ramp) or ansi (coloured characters for a terminal, written to "
             u"standard output unless --output or --output-dir says otherwise). Default: html."_s,
             u"html|table|txt|ansi"_s, u"html"_s),
      m_fill({u"f"_s, u"fill"_s},
             u"Fill character of html mode and of ansi mode's fill symbols: the first character "
             u"of TEXT. Default: 0."_s,
             u"TEXT"_s, u"0"_s),
      m_fontSize({u"s"_s, u"font-size"_s},
                 u"Font size in pixels of html mode; below 2 counts as 2. Default: 10."_s, u"N"_s, u"10"_s),
      m_output({u"o"_s, u"output"_s},
               u"Write the output of the one picture to FILE; - is standard output. A file gets CR LF line "
               u"ends; standard output, devices, FIFOs and sockets get line feeds."_s,
               u"FILE"_s),
      m_outputDir({u"d"_s, u"output-dir"_s}, u"Write every output into the folder DIR."_s, u"DIR"_s),
      m_jobs({u"j"_s, u"jobs"_s}, u"Convert N pictures at once. Default: the number of processors."_s,
             u"N"_s),
      m_width({u"W"_s, u"width"_s},
              u"Elements per row of the output. With only one of --width and --height, the other keeps the "
              u"picture's aspect; with both, the picture is stretched. Default: one element per pixel."_s,
              u"N"_s),
      m_height({u"H"_s, u"height"_s}, u"Rows of the output (see --width)."_s, u"N"_s),
      m_fit(u"fit"_s,
            u"Make the output as large as fits in W elements by H rows, keeping the aspect. Output to a "
            u"terminal fits its width (and, in ansi mode, its height less one line) unless a size is "
            u"given."_s,
            u"WxH"_s),
      m_cellAspect(u"cell-aspect"_s,
                   u"Width of one element as shown divided by its height, used to keep the picture's "
                   u"aspect. Default: 1 for html and table and ansi's half blocks, 0.5 for txt and "
                   u"ansi's fill and ramp (characters are about twice as tall as wide)."_s,
                   u"R"_s),
      m_upscale(u"upscale"_s, u"Allow an output larger than the picture (otherwise the size is cut to "
                              u"the picture's). Enlarging averages by area like shrinking (a box filter)."_s),
      m_noFit(u"no-fit"_s, u"One element per pixel on a terminal too, instead of fitting it."_s),
      m_colors(u"colors"_s,
               u"Colours of ansi mode: full (24-bit), 256, 16 or none. Default: full when COLORTERM is "
               u"truecolor or 24bit, else 256 when TERM names 256 colours, none when TERM is dumb or "
               u"unset or NO_COLOR is set, else 16."_s,
               u"full|256|16|none"_s),
      m_symbols(u"symbols"_s,
                u"Characters of ansi mode: blocks, sextants, braille, ascii or all (for each character "
                u"cell the symbol of that set and the two colours that draw its part of the picture best), "
                u"half (upper half blocks, two pixels per character), fill (the fill character) or ramp "
                u"(the txt ramp, coloured). Without colours, fill is drawn as ramp, half in black and white "
                u"blocks and the matched sets as shapes of dark ink on light paper (--invert: light on "
                u"dark). Default: blocks, which the common terminal fonts all draw. In txt mode: ramp (the "
                u"default), ascii, braille or blocks, the shapes matched in black and white. In html mode: "
                u"fill (the default) or ascii, each element's character matched to its shape in black "
                u"and white and coloured with the mean colour of its part of the picture (no space, <, > "
                u"or &)."_s,
                u"SET"_s, u"blocks"_s),
      m_fillBackground(u"fill-background"_s,
                       u"Ansi mode's fill and ramp: colour each cell's background with its colour too, and "
                       u"the character lighter or darker than it, so they stand on the picture rather than "
                       u"on the terminal's background."_s),
      m_invert(u"invert"_s, u"Turn the brightness ramp round, dense characters for light pixels (dark "
                            u"terminals); txt mode and ansi mode's ramp."_s),
      m_page(u"page"_s, u"Write a complete HTML page (UTF-8 declared, the picture's name as title) around "
                        u"the fragment, which a browser shows as the preview does, every pixel laid over the "
                        u"page's background (see --background); html and table modes."_s),
      m_background(
          u"background"_s,
          u"Lay every pixel over COLOUR by its opacity before it is formatted, as a browser shows the "
          u"picture on that background, in every mode; also the background of --page. COLOUR is a CSS "
          u"colour name or #rgb or #rrggbb. Default with --page: white; without either option, "
          u"transparent pixels keep their stored colour."_s,
          u"COLOUR"_s),
      m_noOrientation(u"no-orientation"_s,
                      u"Take the pixels as stored: do not turn the picture upright as its orientation tag "
                      u"(Exif, as phones and cameras write it) says."_s),
      m_recursive({u"r"_s, u"recursive"_s},
                  u"Convert the folders' sub-folders too; with --output-dir they are re-created there. "
                  u"Symlinked folders are not followed."_s),
      m_info(u"info"_s, u"Print each picture's size and format, the output's size and byte count, instead "
                        u"of converting it."_s),
      m_dryRun({u"n"_s, u"dry-run"_s},
               u"Print each output that would be written and its byte count, and the total; write "
               u"nothing."_s),
      m_maxPixels(u"max-pixels"_s,
                  u"Refuse pictures of more than N pixels before decoding them; none: no limit. A few bytes "
                  u"of header may declare billions of pixels. Default: 268435456 (2^28)."_s,
                  u"N|none"_s),
      m_keepDamaged(u"keep-damaged"_s, u"Convert what can be read of a damaged picture (data cut short or "
                                       u"corrupt) and warn, instead of failing it."_s),
      m_frames(u"frames"_s,
               u"Frames of an animated picture (GIF, WebP): first; all (html and table play them in a "
               u"browser with CSS, txt puts a line holding a form feed after each, ansi draws each over the "
               u"one before); or frame N from 1, as shown at its turn. Default: first, except that ansi "
               u"mode plays an animation on a terminal."_s,
               u"first|all|N"_s, u"first"_s),
      m_loops(u"loops"_s,
              u"Times ansi mode plays an animation on a terminal; 0: until interrupted. Default: the "
              u"picture's own count."_s,
              u"N"_s),
      m_help({u"h"_s, u"help"_s}, u"Show this help and exit."_s),
      m_version(u"version"_s, u"Show the version and exit."_s)
{
    m_parser.setApplicationDescription(
        u"Converts pictures into text pictures, one element per pixel unless a size is given, written "
        u"next to each picture as PICTURE.html or PICTURE.txt. A folder converts every file in it (its "
        u"sub-folders too with --recursive). - reads the picture from standard input and writes to "
        u"standard output unless --output says otherwise.\n"
        u"Exit status: 0 all converted, 1 some failed, 2 usage error."_s);
    // In this mode a single dash followed by letters counts as several short options (-nr is -n
    // and -r), so long names such as fit need two dashes.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    // An option is recognised only once it is added here; its QCommandLineOption member is what
    // isSet() and value() are asked with.
    m_parser.addOptions(
        {m_mode,       m_fill,          m_fontSize,    m_width,     m_height,         m_fit,    m_cellAspect,
         m_upscale,    m_noFit,         m_colors,      m_symbols,   m_fillBackground, m_invert, m_page,
         m_background, m_noOrientation, m_output,      m_outputDir, m_recursive,      m_jobs,   m_info,
         m_dryRun,     m_maxPixels,     m_keepDamaged, m_frames,    m_loops,          m_help,   m_version});
    // The words after the options; Parse() takes them from positionalArguments() as the inputs.
    m_parser.addPositionalArgument(u"pictures"_s, u"Pictures and folders to convert; - is standard input."_s,
                                   u"PICTURE|FOLDER..."_s);
}

// Keeps the message for ErrorText() and returns UsageError, so that each check can return its
// result in one line.
CommandLine::Result CommandLine::Fail(const QString &error)
{
    m_error = error;
    return UsageError;
}

// Reads a width or height and accepts 1 to OutputSize::MaxSide. On any other value it stores a
// message naming the option's long name (the last of its names) and returns 0, which callers treat
// as failure. For example, -W 0 gives "width '0' is not a positive number".
int CommandLine::PositiveValue(const QCommandLineOption &option)
{
    bool ok = false;
    const QString text = m_parser.value(option);
    const int value = text.toInt(&ok);
    if (!ok || value < 1) {
        m_error = u"%1 '%2' is not a positive number"_s.arg(option.names().constLast(), text);
        return 0;
    }
    // A number that fits in an int but is larger than the largest side is refused here, before any
    // size calculation sees it.
    if (value > OutputSize::MaxSide) {
        m_error = u"%1 '%2' is above the largest size, %3"_s.arg(option.names().constLast(), text)
                      .arg(OutputSize::MaxSide);
        return 0;
    }
    return value;
}

// The mode is parsed first because most later checks depend on it. Then come the styles, sizes,
// background and page, frames and loops, and finally inputs and outputs. Everything is filled into
// a local ConvertOptions, so a failed Parse() leaves m_options as it was.
CommandLine::Result CommandLine::Parse(const QStringList &arguments)
{
    if (!m_parser.parse(arguments)) {
        // Qt's messages are sentences ("Unknown option 'x'."); ours are not.
        QString error = m_parser.errorText();
        // For example, "Unknown option 'x'." becomes "unknown option 'x'".
        if (error.endsWith(u'.'))
            error.chop(1);
        // The empty test is needed because an empty text has no first character to lower.
        if (!error.isEmpty())
            error[0] = error.at(0).toLower();
        return Fail(error);
    }
    // Help and version take precedence over every other option, even an invalid one, because they
    // are checked before any value is.
    if (m_parser.isSet(m_help))
        return Help;
    if (m_parser.isSet(m_version))
        return Version;

    ConvertOptions options;
    // The mode always has a name here because of its html default; a name outside the four fails.
    const QString mode = m_parser.value(m_mode);
    if (mode == u"html")
        options.mode = HtmlText;
    else if (mode == u"table")
        options.mode = HtmlTable;
    else if (mode == u"txt")
        options.mode = Txt;
    else if (mode == u"ansi")
        options.mode = Ansi;
    else
        return Fail(u"unknown mode '%1' (use html, table, txt or ansi)"_s.arg(mode));
    const bool ansi = options.mode == Ansi;

    bool ok = false;
    // The font size defaults to 10. A text that is not a number fails, while a number below 2,
    // including 0 or a negative one, is raised to 2.
    options.fontSize = m_parser.value(m_fontSize).toInt(&ok);
    if (!ok)
        return Fail(u"font size '%1' is not a number"_s.arg(m_parser.value(m_fontSize)));
    options.fontSize = std::max(options.fontSize, 2);

    // The fill matters in html mode only; the other modes accept any text, as the window does.
    options.fill = FileName::Encode(m_parser.value(m_fill));
    // isSet() is used because --colors has no default; any explicit value outside ansi mode is an
    // error.
    if (!ansi && m_parser.isSet(m_colors))
        return Fail(u"--colors needs -m ansi"_s);
    // Table mode has no symbols, so giving --symbols at all fails there, even with the name it
    // defaults to.
    if (options.mode == HtmlTable && m_parser.isSet(m_symbols))
        return Fail(u"--symbols needs -m ansi, -m txt or -m html"_s);
    // Html accepts only fill or ascii. The name is parsed into a local so that a rejected name
    // changes nothing, and only ascii is stored, since the style's default serves for fill.
    if (options.mode == HtmlText && m_parser.isSet(m_symbols)) {
        // The fill, or each element's character matched to its shape.
        const QString name = m_parser.value(m_symbols);
        AnsiStyle::Symbols symbols = AnsiStyle::Symbols::Fill;
        if (!AnsiStyle::SymbolsFromName(name, symbols) ||
            !(symbols == AnsiStyle::Symbols::Fill || symbols == AnsiStyle::Symbols::Ascii))
            return Fail(u"unknown html symbols '%1' (use fill or ascii)"_s.arg(name));
        if (symbols == AnsiStyle::Symbols::Ascii)
            options.ansiStyle.symbols = symbols;
    }
    // In txt mode the name is parsed straight into the style. A rejected name returns at once, so
    // the partly set style is never used.
    if (options.mode == Txt && m_parser.isSet(m_symbols)) {
        // Text in black and white: the ramp, or shapes matched to the picture.
        AnsiStyle &style = options.ansiStyle;
        const QString name = m_parser.value(m_symbols);
        if (!AnsiStyle::SymbolsFromName(name, style.symbols) ||
            !(style.symbols == AnsiStyle::Symbols::Ramp || style.symbols == AnsiStyle::Symbols::Ascii ||
              style.symbols == AnsiStyle::Symbols::Braille || style.symbols == AnsiStyle::Symbols::Blocks))
            return Fail(u"unknown txt symbols '%1' (use ramp, ascii, braille or blocks)"_s.arg(name));
        // Txt output is forced to black and white whichever shapes were chosen.
        style.colors = AnsiStyle::Colors::None;
    }
    // Unlike html and txt, ansi mode always reads --symbols, falling back to its blocks default
    // when the option is absent.
    if (ansi) {
        AnsiStyle &style = options.ansiStyle;
        if (!AnsiStyle::SymbolsFromName(m_parser.value(m_symbols), style.symbols))
            return Fail(
                u"unknown symbols '%1' (use blocks, sextants, braille, ascii, all, half, fill or ramp)"_s.arg(
                    m_parser.value(m_symbols)));
        // An explicit --colors wins. Otherwise COLORTERM, TERM and whether NO_COLOR is non-empty
        // decide.
        if (m_parser.isSet(m_colors)) {
            if (!AnsiStyle::ColorsFromName(m_parser.value(m_colors), style.colors))
                return Fail(
                    u"unknown colors '%1' (use full, 256, 16 or none)"_s.arg(m_parser.value(m_colors)));
        } else {
            style.colors = AnsiStyle::ColorsFromEnvironment(qgetenv("COLORTERM"), qgetenv("TERM"),
                                                            !qEnvironmentVariableIsEmpty("NO_COLOR"));
        }
    }
    options.invert = m_parser.isSet(m_invert);
    // Html and table have no brightness ramp, so --invert fails with them.
    if (options.invert && !ansi && options.mode != Txt)
        return Fail(u"--invert turns the brightness ramp round: txt and ansi modes only"_s);
    options.ansiStyle.invert = options.invert;
    options.ansiStyle.fillBackground = m_parser.isSet(m_fillBackground);
    // --fill-background needs ansi mode with the fill or ramp symbols. For example, -m ansi
    // --symbols half --fill-background fails.
    if (options.ansiStyle.fillBackground &&
        !(ansi && (options.ansiStyle.symbols == AnsiStyle::Symbols::Fill ||
                   options.ansiStyle.symbols == AnsiStyle::Symbols::Ramp)))
        return Fail(u"--fill-background colours the cells of ansi mode's fill and ramp symbols"_s);
    // The fill character is drawn in html mode unless ascii shapes replace it, and by ansi's fill
    // symbols. It is checked only in those cases, so txt and table accept any fill text, even text
    // that is not UTF-8.
    const bool fillUsed =
        (options.mode == HtmlText && options.ansiStyle.symbols != AnsiStyle::Symbols::Ascii) ||
        (ansi && options.ansiStyle.symbols == AnsiStyle::Symbols::Fill);
    if (fillUsed) {
        if (options.fill.isEmpty())
            return Fail(u"the fill character must not be empty"_s);
        // A temporary converter checks the text by the rules a conversion uses and yields the fill
        // value that the ansi style then draws with.
        CPictureConverter check;
        if (!check.SetFillFromText(options.fill))
            return Fail(u"the fill text is not valid UTF-8"_s);
        options.ansiStyle.fill = check.Fill();
    }

    // The number of jobs defaults to the processor count; an explicit value must be 1 or more.
    options.jobs = QThread::idealThreadCount();
    if (m_parser.isSet(m_jobs)) {
        options.jobs = m_parser.value(m_jobs).toInt(&ok);
        if (!ok || options.jobs < 1)
            return Fail(u"jobs '%1' is not a positive number"_s.arg(m_parser.value(m_jobs)));
    }

    // The size calculation needs the mode. In ansi mode it also needs the rows per line and the
    // cell aspect, both taken from the symbols, which is why the symbols are parsed before the
    // sizes.
    options.size.mode = options.mode;
    if (ansi) {
        // Sizes count terminal lines; a half block line shows two rows of square pixels.
        options.size.rowsPerLine = options.ansiStyle.RowsPerLine();
        options.size.modeAspect = options.ansiStyle.CellAspect();
    }
    // The assignment happens inside the test: PositiveValue() has already set m_error when it
    // returns 0, so UsageError is returned without calling Fail().
    if (m_parser.isSet(m_width) && !(options.size.width = PositiveValue(m_width)))
        return UsageError;
    if (m_parser.isSet(m_height) && !(options.size.height = PositiveValue(m_height)))
        return UsageError;
    // --fit takes WxH with both numbers from 1. For example, "200x100" gives QSize(200, 100),
    // while "200X100", "200x" or "0x5" fail. A number too long for an int makes toInt() give 0, so
    // it fails as "not a size". The expression is built once across calls because it is static.
    if (m_parser.isSet(m_fit)) {
        static const QRegularExpression box(u"^([0-9]+)x([0-9]+)$"_s);
        const QString text = m_parser.value(m_fit);
        const QRegularExpressionMatch match = box.match(text);
        const int w = match.hasMatch() ? match.captured(1).toInt() : 0;
        const int h = match.hasMatch() ? match.captured(2).toInt() : 0;
        if (w < 1 || h < 1)
            return Fail(u"fit '%1' is not a size such as 200x100"_s.arg(text));
        if (w > OutputSize::MaxSide || h > OutputSize::MaxSide)
            return Fail(u"fit '%1' is above the largest size, %2"_s.arg(text).arg(OutputSize::MaxSide));
        // Width and height have already been read at this point, so --fit with either of them
        // fails in whatever order the options were written.
        if (options.size.width > 0 || options.size.height > 0)
            return Fail(u"--fit cannot be combined with --width or --height"_s);
        options.size.fit = QSize(w, h);
    }
    // The cell aspect must be above 0 and at most 1000. Writing the check as !(x > 0) also refuses
    // a NaN, because every comparison with a NaN is false.
    if (m_parser.isSet(m_cellAspect)) {
        const QString text = m_parser.value(m_cellAspect);
        options.size.cellAspect = text.toDouble(&ok);
        if (!ok || !(options.size.cellAspect > 0) || options.size.cellAspect > 1000)
            return Fail(u"cell aspect '%1' is not a number above 0 and at most 1000"_s.arg(text));
    }
    options.size.upscale = m_parser.isSet(m_upscale);
    options.noFit = m_parser.isSet(m_noFit);
    // --no-fit asks for one element per pixel, so it conflicts with any size given; fit.isValid()
    // is true only when --fit was read above.
    if (options.noFit && (options.size.width > 0 || options.size.height > 0 || options.size.fit.isValid()))
        return Fail(u"--no-fit cannot be combined with --width, --height or --fit"_s);

    options.page = m_parser.isSet(m_page);
    options.background = PageWrapper::DefaultBackground();
    // Compositing is on with --page or --background. With --page alone, pixels are laid over
    // PageWrapper's default background.
    options.composite = options.page || m_parser.isSet(m_background);
    if (m_parser.isSet(m_background)) {
        options.background = m_parser.value(m_background);
        if (!PageWrapper::IsValidBackground(options.background))
            return Fail(u"background '%1' is not a colour name, #rgb or #rrggbb"_s.arg(options.background));
    }
    // --page wraps only html and table output, and the message names which of the other two modes
    // was asked for.
    if (options.page && (options.mode == Txt || ansi))
        return Fail(ansi ? u"--page wraps html and table output, not ansi"_s
                         : u"--page wraps html and table output, not txt"_s);

    // Orientation is applied unless --no-orientation is given.
    options.applyOrientation = !m_parser.isSet(m_noOrientation);
    options.recursive = m_parser.isSet(m_recursive);
    // The pixel limit defaults to PictureSource::DefaultMaxPixels, and ParseMaxPixels() returns a
    // negative number for text it rejects.
    options.maxPixels = PictureSource::DefaultMaxPixels;
    if (m_parser.isSet(m_maxPixels)) {
        const QString text = m_parser.value(m_maxPixels);
        options.maxPixels = ConversionSettings::ParseMaxPixels(text);
        if (options.maxPixels < 0)
            return Fail(u"max pixels '%1' is not a positive number or none"_s.arg(text));
    }
    options.keepDamaged = m_parser.isSet(m_keepDamaged);
    // framesGiven records whether --frames was typed, because its "first" default means value() is
    // never empty. ConvertCommand plays an animation on a terminal only when the option was absent
    // or "all".
    options.framesGiven = m_parser.isSet(m_frames);
    // "first" and "all" map to the converter's constants, and anything else must be a frame number
    // from 1. For example, --frames 3 gives 3, while --frames 0 fails.
    const QString frames = m_parser.value(m_frames);
    if (frames == u"first") {
        options.frames = CPictureConverter::FirstFrame;
    } else if (frames == u"all") {
        options.frames = CPictureConverter::AllFrames;
    } else {
        options.frames = frames.toInt(&ok);
        if (!ok || options.frames < 1)
            return Fail(u"frames '%1' is not first, all or a frame number from 1"_s.arg(frames));
    }
    // --loops only affects ansi playback, and 0 is allowed. Without it, options.loops keeps
    // ConvertOptions' value, and ConvertCommand::Play() uses the picture's own count in its place
    // when that value is negative.
    if (m_parser.isSet(m_loops)) {
        if (options.mode != Ansi)
            return Fail(u"--loops needs -m ansi"_s);
        options.loops = m_parser.value(m_loops).toInt(&ok);
        if (!ok || options.loops < 0)
            return Fail(u"loops '%1' is not a number from 0"_s.arg(m_parser.value(m_loops)));
    }
    options.info = m_parser.isSet(m_info);
    options.dryRun = m_parser.isSet(m_dryRun);
    // --info reads headers and describes them, while --dry-run counts output bytes, so the two
    // exclude each other.
    if (options.info && options.dryRun)
        return Fail(u"--info and --dry-run cannot be combined"_s);
    options.inputs = m_parser.positionalArguments();
    if (options.inputs.isEmpty())
        return Fail(u"no picture given"_s);
    // Qt compares a null QString equal to an empty one, so this catches an argument given as "".
    if (options.inputs.contains(QString()))
        return Fail(u"a picture name is empty"_s);
    // "-" must stand alone, and it cannot be used with --output-dir because it has no name to
    // build an output name from.
    if (options.inputs.contains(u"-"_s)) {
        if (options.inputs.size() != 1)
            return Fail(u"- (standard input) must be the only picture"_s);
        if (m_parser.isSet(m_outputDir))
            return Fail(u"standard input has no name for --output-dir; use --output"_s);
    }

    // --output names one file, so it needs exactly one input and excludes --output-dir; an empty
    // name fails.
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
    // --info writes no output, so naming an output with it is a usage error rather than something
    // quietly ignored.
    if (options.info && (!options.output.isEmpty() || !options.outputDir.isEmpty()))
        return Fail(u"--info writes no output; it cannot be combined with --output or --output-dir"_s);

    // m_options changes only here, after every check has passed.
    m_options = options;
    return Run;
}

// Qt's usage line reads "Usage: <path> [options] ...". The text between the 7 characters of
// "Usage: " and " [options]" is replaced by the program's name, so "Usage:
// ./build/tavoline-convert [options]" becomes "Usage: tavoline-convert [options]". Requiring "
// [options]" to lie on the first line keeps a later occurrence from being cut.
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
