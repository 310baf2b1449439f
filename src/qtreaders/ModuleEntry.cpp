// The module's one entry, which ModuleGuiReaders looks up by this name.
#include "QtGuiReaders.h"

extern "C" __attribute__((visibility("default"))) GuiReaders *tavoline_gui_readers()
{
    return QtGuiReaders::Instance();
}
