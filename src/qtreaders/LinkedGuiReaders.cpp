// GuiReaders::Get() for a program that links QtGui anyway: the readers are linked in.
#include "QtGuiReaders.h"

GuiReaders *GuiReaders::Get()
{
    return QtGuiReaders::Instance();
}
