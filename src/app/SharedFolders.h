#pragma once

#include <QMutex>
#include <QString>
#include <functional>

// What the window shares with the batch worker: the source and output folders, and the last
// output behind the Open button. Every access takes the lock; the worker reads the folders through
// the readers it is handed, never through the window.
class SharedFolders
{
public:
    QString Source() const;
    QString Output() const;
    void SetSource(const QString &folder);
    void SetOutput(const QString &folder);
    // A chosen source folder is the output folder too, set in one step.
    void SetSourceAndOutput(const QString &folder);

    QString LastOutputFolder() const;
    QString LastOutputFile() const;
    void SetLastOutput(const QString &folder, const QString &file);
    // Both at once, as one consistent pair.
    void LastOutput(QString &folder, QString &file) const;

    // Readers for a worker thread; valid while this object lives.
    std::function<QString()> SourceReader() const;
    std::function<QString()> OutputReader() const;

private:
    mutable QMutex m_lock;
    QString m_source;
    QString m_output;
    QString m_lastOutputFolder;
    QString m_lastOutputFile;
};
