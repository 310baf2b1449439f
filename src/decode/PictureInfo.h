#pragma once

#include <QString>
#include <QtGlobal>

// What the information line shows about a picture.
struct PictureInfo
{
    quint32 width = 0;
    quint32 height = 0;
    QString formatText; // MIME type of the picture's format; empty when none is known
};
