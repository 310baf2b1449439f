#include "CConverterApp.h"

#include "CConverterDlg.h"
#include "TavolineResources.h"

CConverterApp::CConverterApp(int &argc, char **argv) : QApplication(argc, argv)
{
    // The key name the program always carried; nothing is stored under it.
    setOrganizationName(QStringLiteral("应用程序向导生成的本地应用程序"));
    setApplicationName(QStringLiteral("Tavoline"));
    setApplicationVersion(QStringLiteral("1.0"));
    // Lets the desktop match the window to tavoline.desktop and its icon.
    setDesktopFileName(QStringLiteral("tavoline"));
    setWindowIcon(TavolineResources::Icon());
}

int CConverterApp::InitInstance()
{
    CConverterDlg dialog;
    dialog.exec();
    return 0;
}
