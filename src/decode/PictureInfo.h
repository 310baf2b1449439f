#pragma once

#include <QString>
#include <QtGlobal>

// What the information line shows about a picture.
struct PictureInfo
{
    quint32 width = 0;
    quint32 height = 0;
    QString formatText;    // MIME type of the picture's format; empty when none is known
    int frames = 1;        // frames of an animation, 1 for a still picture
    qint64 durationMs = 0; // one showing of an animation, as it is played; 0 for a still picture
};
