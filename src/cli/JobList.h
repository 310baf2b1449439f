#pragma once

#include "ConvertJob.h"
#include "ConvertOptions.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// Expands the picture and folder arguments into jobs, naming each output the way the window's
// Convert does (the picture's name plus ".html" or ".txt"), next to the picture or in the
// output folder.
class JobList
{
public:
    // 1 on success; 0 on a usage error (ErrorText() says which). standardInput is the file that
    // holds what was read from standard input, for the picture "-".
    int Build(const ConvertOptions &options, const QString &standardInput = {});

    const QList<ConvertJob> &Jobs() const { return m_jobs; }
    // Sub-folders and other entries of folder arguments that are not converted, with the reason.
    const QStringList &Skipped() const { return m_skipped; }
    // True when the arguments name a folder or more than one picture.
    bool Several() const { return m_several; }
    QString ErrorText() const { return m_error; }

    // The output name of picture for mode: the picture's name plus the mode's extension (or
    // extension when given), in outputDir (and its sub-folder subFolder) when one is given.
    static QString OutputPath(const QString &picture, int mode, const QString &outputDir,
                              const QString &subFolder = {}, const char *extension = nullptr);
    // The extension of ansi mode's files: terminal lines with escape sequences.
    static constexpr const char *AnsiExtension = ".ans";

private:
    // Adds the entries of folder, which is subFolder (empty for the argument itself) of a folder
    // argument; enters sub-folders when recursive.
    void AddFolder(const QString &folder, const QString &subFolder, const ConvertOptions &options);
    void Add(const QString &input, bool fromFolder, const ConvertOptions &options,
             const QString &subFolder = {});

    QList<ConvertJob> m_jobs;
    QStringList m_skipped;
    QSet<QString> m_seenInputs;              // absolute; a picture named twice converts once
    QHash<QString, qsizetype> m_seenOutputs; // absolute output path -> index of its job
    QString m_standardInput;
    QString m_outputDirCanonical; // never entered when recursing
    bool m_several = false;
    QString m_error;
};
