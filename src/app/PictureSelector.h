#pragma once

#include "PictureInfo.h"

#include <QObject>
#include <QString>

class MainDialogFields;
class PictureInfoReader;
class QLabel;
class QThreadPool;
class QWidget;

// Choosing the picture to convert, through the chooser, a drop or a start argument. Its
// information is read on a worker, so the window never waits for a disk or a decoder: meanwhile the
// information line says "正在读取...", and another choice cancels the read in progress. A picture
// is taken when it opens as one (its information line and its path shown, what was typed elsewhere
// kept); otherwise the line returns to what it was and nothing else changes.
class PictureSelector : public QObject
{
    Q_OBJECT

public:
    PictureSelector(QWidget *window, QLabel *info, MainDialogFields &fields, QThreadPool *pool,
                    QObject *parent = nullptr);

    // Starts reading path's information. Returns 1 (the read was started).
    int Select(const QString &path);
    // The picture chooser; a chosen file is selected.
    void Choose();
    // Cancels the read in progress; nothing is reported for it.
    void Cancel();
    // The worker that reads pictures' information; tests replace its read function.
    PictureInfoReader *InfoReader() const { return m_infoReader; }

signals:
    // A read Select started ended: ok 1 when path was taken as the picture, 0 when it is not one.
    void read(const QString &path, int ok);

private:
    void Take(const QString &path, int ok, const PictureInfo &info);

    QWidget *m_window;
    QLabel *m_info;
    MainDialogFields &m_fields;
    PictureInfoReader *m_infoReader;
    QString m_infoBefore; // the information line before the read in progress
};
