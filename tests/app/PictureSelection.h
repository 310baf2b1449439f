#pragma once

#include "CConverterDlg.h"
#include "PictureInfoReader.h"

#include <QSignalSpy>
#include <QString>

// Chooses path as the picture and waits for its information to be read on the worker: 1 when it
// was taken, 0 when it is not a picture, -1 when no answer came.
inline int SelectPictureAndWait(CConverterDlg &dlg, const QString &path)
{
    QSignalSpy read(&dlg, &CConverterDlg::pictureRead);
    dlg.SelectPicture(path);
    if (!read.wait(30000))
        return -1;
    return read.constLast().at(1).toInt();
}

// Waits for the read a drop or a start argument began, if one is in progress. The answer is
// delivered on this thread, so it cannot slip in between the check and the wait.
inline void FinishPictureRead(CConverterDlg &dlg)
{
    if (!dlg.InfoReader()->IsReading())
        return;
    QSignalSpy read(&dlg, &CConverterDlg::pictureRead);
    read.wait(30000);
}
