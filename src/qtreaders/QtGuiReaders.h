#pragma once

#include "GuiReaders.h"

// The readers that need QtGui, built on it: QtRowDecoder and QColor's names.
class QtGuiReaders : public GuiReaders
{
public:
    std::unique_ptr<RowDecoder> QtDecoder(bool applyOrientation) override;
    BackgroundColour ColourNamed(const QString &name) override;

    // The one instance a program or the module hands out.
    static QtGuiReaders *Instance();
    // Makes them the program's readers (GuiReaders::Get), once at start-up.
    static void Register() { GuiReaders::Register(Instance()); }
};
