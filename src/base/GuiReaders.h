#pragma once

#include "BackgroundColour.h"

#include <QByteArray>
#include <QString>
#include <memory>

class RowDecoder;

// What the conversion needs from QtGui: Qt's image readers (they keep their pixels in QImage) and
// Qt's colour names. Kept behind this interface so that the core, and a program converting JPEG,
// PNG, BMP, TIFF or GIF, never loads QtGui and the forty libraries it brings.
//
// Get() is defined by the program, not by the core: a program linked with QtGui anyway links the
// readers in (tavoline_qtreaders_linked); the command-line program loads them from a module on the
// first picture of another format or colour name (see ModuleGuiReaders).
class GuiReaders
{
public:
    virtual ~GuiReaders() = default;

    // Qt's readers, turning the picture upright themselves when applyOrientation is set.
    virtual std::unique_ptr<RowDecoder> QtDecoder(bool applyOrientation) = 0;
    // The colour a name (CSS's names, as Qt knows them) stands for; invalid when it is none.
    virtual BackgroundColour ColourNamed(const QString &name) = 0;

    // The program's readers; nullptr when they cannot be loaded (the module is missing).
    static GuiReaders *Get();

    // The module's file name, for messages.
    static QString ModuleName() { return QStringLiteral("tavoline-qtreaders.so"); }
};
