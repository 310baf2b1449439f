// The start-up floor of a Qt command-line program: a QCoreApplication that prints one line.
// bench/run-terminal compares `tavoline-convert --version` with it. Built twice: linked with
// QtCore only (startup_qtcore), and with QtGui as well, which it does not use (startup_qtgui),
// to show what loading QtGui and its libraries alone costs.
#include <QCoreApplication>
#include <cstdio>

#ifdef WITH_QTGUI
#include <QColor>
#endif
#ifdef WITH_DECODERS
#include <cstddef>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#endif

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
#ifdef WITH_QTGUI
    // One call, so that the library is really needed and stays linked.
    if (argc > 100)
        std::printf("%d\n", QColor(Qt::red).red());
#endif
#ifdef WITH_DECODERS
    // Calls into each library, so that all three stay linked.
    if (argc > 100) {
        jpeg_error_mgr errors;
        std::printf("%p %u %p\n", static_cast<void *>(jpeg_std_error(&errors)), png_access_version_number(),
                    static_cast<void *>(TIFFOpen(argv[1], "r")));
    }
#endif
    std::printf("startup %s\n", qVersion());
    return 0;
}
