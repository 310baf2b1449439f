#pragma once

#include "BackgroundColour.h"

#include <QString>
#include <memory>

class RowDecoder;

// What the conversion needs from QtGui: Qt's image readers (they keep their pixels in QImage) and
// Qt's colour names. Kept behind this interface so that the core, and a program converting JPEG,
// PNG, BMP, TIFF or GIF, never loads QtGui and the forty libraries it brings.
//
// A program registers its readers at start-up, before any picture is decoded: the window (and a
// test that needs them) the ones linked in (QtGuiReaders), the command-line program the ones it
// loads from a module on first use (ModuleGuiReaders). With none registered, pictures of other
// formats are unsupported and names are no colours.
class GuiReaders
{
public:
    virtual ~GuiReaders() = default;

    // Qt's readers, turning the picture upright themselves when applyOrientation is set; nullptr
    // when they cannot be had (the module is missing).
    virtual std::unique_ptr<RowDecoder> QtDecoder(bool applyOrientation) = 0;
    // The colour a name (CSS's names, as Qt knows them) stands for; invalid when it is none.
    virtual BackgroundColour ColourNamed(const QString &name) = 0;

    // Makes readers (which must outlive every use) the program's.
    static void Register(GuiReaders *readers);
    // The program's readers; nullptr when it registered none.
    static GuiReaders *Get();

    // The module's file name, for messages.
    static QString ModuleName() { return QStringLiteral("tavoline-qtreaders.so"); }
};
