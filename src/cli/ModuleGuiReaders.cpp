#include "ModuleGuiReaders.h"

#include "RowDecoder.h"

#include <QFileInfo>
#include <QLibrary>
#include <cstdio>

std::unique_ptr<RowDecoder> ModuleGuiReaders::QtDecoder(bool applyOrientation)
{
    GuiReaders *readers = Loaded();
    return readers ? readers->QtDecoder(applyOrientation) : nullptr;
}

BackgroundColour ModuleGuiReaders::ColourNamed(const QString &name)
{
    GuiReaders *readers = Loaded();
    return readers ? readers->ColourNamed(name) : BackgroundColour();
}

GuiReaders *ModuleGuiReaders::Loaded()
{
    std::call_once(m_once, [this] {
        // Only at its one place beside the program (the same in the build tree as once installed);
        // the program's own file, with links followed, says where that is.
        const QString folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
        QLibrary module(folder + QStringLiteral("/" TAVOLINE_MODULE_FROM_BINDIR "/") + ModuleName());
        // The module stays loaded for the rest of the process: QLibrary's destructor does not unload.
        using Entry = GuiReaders *(*)();
        const auto entry = reinterpret_cast<Entry>(module.resolve("tavoline_gui_readers"));
        if (!entry) {
            std::fprintf(stderr,
                         "tavoline-convert: formats beyond JPEG, PNG, BMP, TIFF and GIF, and colour "
                         "names, need the image readers, which cannot be loaded: %s\n",
                         module.errorString().toLocal8Bit().constData());
            return;
        }
        m_loaded = entry();
    });
    return m_loaded;
}
