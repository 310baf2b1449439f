// GuiReaders::Get() for the command-line program. The readers that need QtGui are a module,
// loaded the first time a picture or a colour name needs them: converting JPEG, PNG, BMP, TIFF or
// GIF, and --help or --version, never load QtGui and the libraries it brings.
#include "GuiReaders.h"

#include <QFileInfo>
#include <QLibrary>
#include <cstdio>

namespace {

GuiReaders *LoadModule()
{
    // Only at its one place beside the program (the same in the build tree as once installed);
    // the program's own file, with links followed, says where that is.
    const QString folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    QLibrary module(folder + QStringLiteral("/" TAVOLINE_MODULE_FROM_BINDIR "/") + GuiReaders::ModuleName());
    // The module stays loaded for the rest of the process: QLibrary's destructor does not unload.
    using Entry = GuiReaders *(*)();
    const auto entry = reinterpret_cast<Entry>(module.resolve("tavoline_gui_readers"));
    if (!entry) {
        // Said once: every picture that needed them then fails as not a picture.
        std::fprintf(stderr,
                     "tavoline-convert: formats beyond JPEG, PNG, BMP, TIFF and GIF, and colour "
                     "names, need the image readers, which cannot be loaded: %s\n",
                     module.errorString().toLocal8Bit().constData());
        return nullptr;
    }
    return entry();
}

} // namespace

GuiReaders *GuiReaders::Get()
{
    static GuiReaders *const readers = LoadModule();
    return readers;
}
