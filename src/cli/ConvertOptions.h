#pragma once

#include "AnsiStyle.h"
#include "ConversionSettings.h"
#include "OutputMode.h"
#include "OutputSize.h"
#include "PictureSource.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Everything one run of the command-line converter was asked to do.
struct ConvertOptions
{
    int mode = HtmlText;
    QByteArray fill = QByteArrayLiteral("0"); // as typed, UTF-8
    int fontSize = 10;
    OutputSize size;        // -W, -H, --fit, --cell-aspect, --upscale
    AnsiStyle ansiStyle;    // --colors, --symbols, --invert: how Ansi mode draws (standard output by default)
    bool invert = false;    // --invert: the brightness ramp turned round (txt and ansi)
    bool noFit = false;     // --no-fit: one element per pixel on a terminal too
    bool page = false;      // --page: a complete HTML page around the fragment
    QString background;     // --background, or white for --page
    bool composite = false; // pixels are laid over background (--page or --background)
    bool applyOrientation = true; // off with --no-orientation
    QString output;               // -o: one output file; "-" is standard output
    QString outputDir;            // -d: every output goes into this folder
    int jobs = 1;
    bool info = false;
    bool dryRun = false;
    bool recursive = false;
    qint64 maxPixels = PictureSource::DefaultMaxPixels; // --max-pixels; 0: none
    bool keepDamaged = false;                           // --keep-damaged
    int frames = 1;           // --frames: 1 (first), -1 (all) or frame N (CPictureConverter::SetFrames)
    bool framesGiven = false; // --frames was given: an animation on a terminal is not played unless all
    int loops = -1;           // --loops: times a terminal plays an animation, 0 for ever; -1: the file's
    QStringList inputs;       // pictures and folders, as given; "-" is standard input

    ConversionSettings Settings() const { return {mode, fill, fontSize}; }
};
