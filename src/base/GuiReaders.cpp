#include "GuiReaders.h"

#include <atomic>

namespace {

// Set once at start-up, read by every decoding thread afterwards.
std::atomic<GuiReaders *> registered{nullptr};

} // namespace

void GuiReaders::Register(GuiReaders *readers)
{
    registered.store(readers, std::memory_order_release);
}

GuiReaders *GuiReaders::Get()
{
    return registered.load(std::memory_order_acquire);
}
