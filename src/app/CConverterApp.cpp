#include "CConverterApp.h"

#include "CConverterDlg.h"
#include "TavolineResources.h"
#include "TerminationWatcher.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// Writing past the file size limit then fails with EFBIG, which the writer reports and cleans up
// after, instead of ending the process. A handler that does nothing, rather than SIG_IGN, so that
// programs this one starts still get the default action.
void IgnoreFileSizeSignal(int)
{
}

} // namespace

CConverterApp::CConverterApp(int &argc, char **argv) : QApplication(argc, argv)
{
    // The key name the program always carried; nothing is stored under it.
    setOrganizationName(QStringLiteral("应用程序向导生成的本地应用程序"));
    setApplicationName(QStringLiteral("Tavoline"));
    setApplicationVersion(QStringLiteral("1.0"));
    // Lets the desktop match the window to tavoline.desktop and its icon.
    setDesktopFileName(QStringLiteral("tavoline"));
    setWindowIcon(TavolineResources::Icon());

    struct sigaction action = {};
    action.sa_handler = IgnoreFileSizeSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGXFSZ, &action, nullptr);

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
    return Run(dialog);
}

int CConverterApp::Run(CConverterDlg &dialog)
{
    int received = 0;
    TerminationWatcher watcher;
    connect(&watcher, &TerminationWatcher::Terminating, &dialog, [&received](int signal) {
        received = signal;
        // Leaves nested loops too (a message box, a chooser), whose callers then unwind.
        QCoreApplication::exit(128 + signal);
    });
    dialog.exec();
    const int code = received == 0 ? 0 : 128 + received;
    if (received != 0)
        dialog.reject();
    if (dialog.WorkersLeftRunning()) {
        // A batch worker is stuck in a read that cannot be interrupted; tearing the process down
        // around it could crash it, and nothing of it is worth waiting for.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
