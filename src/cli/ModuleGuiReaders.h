#pragma once

#include "GuiReaders.h"

#include <mutex>

// The command-line program's readers that need QtGui: a module, loaded the first time a picture
// or a colour name needs it, so that converting JPEG, PNG, BMP, TIFF or GIF, and --help or
// --version, never load QtGui and the libraries it brings. Without the module that is said once,
// and every picture that needed it fails as unsupported.
class ModuleGuiReaders : public GuiReaders
{
public:
    std::unique_ptr<RowDecoder> QtDecoder(bool applyOrientation) override;
    BackgroundColour ColourNamed(const QString &name) override;

private:
    GuiReaders *Loaded();

    std::once_flag m_once;
    GuiReaders *m_loaded = nullptr;
};
