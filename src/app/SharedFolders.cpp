/*
 * Each getter and setter holds the one mutex for its whole body, so the window thread and a worker
 * thread never see a half-written folder. SetSourceAndOutput and SetLastOutput change both fields
 * under one lock, and LastOutput reads both under one lock. A reader therefore never pairs the
 * folder from one SetLastOutput call with the file from another.
 */
#include "SharedFolders.h"

#include <QMutexLocker>

QString SharedFolders::Source() const
{
    QMutexLocker locker(&m_lock);
    return m_source;
}

QString SharedFolders::Output() const
{
    QMutexLocker locker(&m_lock);
    return m_output;
}

void SharedFolders::SetSource(const QString &folder)
{
    QMutexLocker locker(&m_lock);
    m_source = folder;
}

void SharedFolders::SetOutput(const QString &folder)
{
    QMutexLocker locker(&m_lock);
    m_output = folder;
}

void SharedFolders::SetSourceAndOutput(const QString &folder)
{
    QMutexLocker locker(&m_lock);
    m_source = folder;
    m_output = folder;
}

QString SharedFolders::LastOutputFolder() const
{
    QMutexLocker locker(&m_lock);
    return m_lastOutputFolder;
}

QString SharedFolders::LastOutputFile() const
{
    QMutexLocker locker(&m_lock);
    return m_lastOutputFile;
}

void SharedFolders::SetLastOutput(const QString &folder, const QString &file)
{
    QMutexLocker locker(&m_lock);
    m_lastOutputFolder = folder;
    m_lastOutputFile = file;
}

void SharedFolders::LastOutput(QString &folder, QString &file) const
{
    QMutexLocker locker(&m_lock);
    folder = m_lastOutputFolder;
    file = m_lastOutputFile;
}

std::function<QString()> SharedFolders::SourceReader() const
{
    // The lambda captures only this, not the folder's value, so each call reads the folder as it
    // is at that moment, under the lock.
    return [this] { return Source(); };
}

std::function<QString()> SharedFolders::OutputReader() const
{
    return [this] { return Output(); };
}
