// The start-up floor of a Qt command-line program: a QCoreApplication that prints one line.
// bench/run-terminal compares `tavoline-convert --version` with it. Built twice: linked with
// QtCore only (startup_qtcore), and with QtGui as well, which it does not use (startup_qtgui),
// to show what loading QtGui and its libraries alone costs.
#include <QCoreApplication>
#include <cstdio>

#ifdef WITH_QTGUI
#include <QColor>
#endif

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
#ifdef WITH_QTGUI
    // One call, so that the library is really needed and stays linked.
    if (argc > 100)
        std::printf("%d\n", QColor(Qt::red).red());
#endif
    std::printf("startup %s\n", qVersion());
    return 0;
}
