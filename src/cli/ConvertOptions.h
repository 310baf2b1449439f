#pragma once

#include "ConversionSettings.h"
#include "OutputMode.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Everything one run of the command-line converter was asked to do.
struct ConvertOptions
{
    int mode = HtmlText;
    QByteArray fill = QByteArrayLiteral("0"); // as typed, UTF-8
    int fontSize = 10;
    QString output;    // -o: one output file; "-" is standard output
    QString outputDir; // -d: every output goes into this folder
    int jobs = 1;
    bool info = false;
    QStringList inputs; // pictures and folders, as given

    ConversionSettings Settings() const { return {mode, fill, fontSize}; }
};
