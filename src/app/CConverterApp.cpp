#include "CConverterApp.h"

#include "CConverterDlg.h"
#include "TavolineResources.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>

CConverterApp::CConverterApp(int &argc, char **argv) : QApplication(argc, argv)
{
    // The key name the program always carried; nothing is stored under it.
    setOrganizationName(QStringLiteral("应用程序向导生成的本地应用程序"));
    setApplicationName(QStringLiteral("Tavoline"));
    setApplicationVersion(QStringLiteral("1.0"));
    // Lets the desktop match the window to tavoline.desktop and its icon.
    setDesktopFileName(QStringLiteral("tavoline"));
    setWindowIcon(TavolineResources::Icon());

    // Standard button texts (OK, Cancel, Yes, No) in the desktop's language, as the system's own
    // message boxes show them.
    auto *translator = new QTranslator(this);
    if (translator->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        installTranslator(translator);
    }
}

int CConverterApp::InitInstance()
{
    CConverterDlg dialog;
    dialog.exec();
    if (dialog.WorkersLeftRunning()) {
        // A batch worker is stuck in a read that cannot be interrupted; tearing the process down
        // around it could crash it, and nothing of it is worth waiting for.
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}
