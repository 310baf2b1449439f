#include "CConverterApp.h"

#include "CConverterDlg.h"
#include "FileSink.h"
#include "InterfaceLanguage.h"
#include "ProgramVersion.h"
#include "TavolineResources.h"
#include "TerminationWatcher.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

const QString HelpOption = u"help"_s;
const QString VersionOption = u"version"_s;

// The program's own options; Qt's (-platform, -style, ...) are not among them.
void DefineArguments(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        u"Tavoline turns pictures into text pictures, one element per pixel: HTML of coloured characters, "
        u"an HTML table of coloured cells, or plain text. Its window is in Chinese.\n"
        u"A PICTURE argument starts the window with that picture chosen, a FOLDER with it as the source "
        u"and output folder of a batch, as dropping it on the window does; of several, the first is taken."_s);
    parser.addOption(QCommandLineOption({u"h"_s, HelpOption}, u"Show this help and exit."_s));
    parser.addOption(QCommandLineOption(VersionOption, u"Show the version and exit."_s));
    parser.addPositionalArgument(u"path"_s, u"A picture to choose, or a folder to convert."_s,
                                 u"[PICTURE|FOLDER]"_s);
}

// True when Qt is told which platform to use: the window system is then Qt's business.
bool PlatformChosen(int argc, char **argv)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        return true;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            return true;
        }
    }
    return false;
}
} // namespace

int CConverterApp::BeforeStart(int &argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    QCommandLineParser parser;
    // Qt's own single-dash options (-stylesheet) must not read as bundles of short ones (-h).
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    DefineArguments(parser);
    // Qt's options are unknown here; only help and version matter at this point.
    parser.parse(arguments);
    if (parser.isSet(HelpOption) || parser.isSet(VersionOption)) {
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationName(u"tavoline"_s);
        if (parser.isSet(HelpOption)) {
            std::fputs(qPrintable(parser.helpText()), stdout);
        } else {
            std::fputs(ProgramVersion::Text("tavoline").constData(), stdout);
        }
        return 0;
    }

    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        !PlatformChosen(argc, argv)) {
        std::fprintf(stderr,
                     "Tavoline is a desktop program and no display is available (neither DISPLAY nor "
                     "WAYLAND_DISPLAY is set).\n"
                     "Run it from a desktop session, or under a virtual display: xvfb-run -a %s\n"
                     "The command-line converter needs no display: tavoline-convert --help\n",
                     argc > 0 ? argv[0] : "tavoline");
        return 1;
    }
    return -1;
}

int CConverterApp::StartPath(const QStringList &arguments, QString &path, QString &error)
{
    QCommandLineParser parser;
    DefineArguments(parser);
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return 0;
    }
    const QStringList paths = parser.positionalArguments();
    path = paths.isEmpty() ? QString() : QFileInfo(paths.constFirst()).absoluteFilePath();
    return 1;
}

CConverterApp::CConverterApp(int &argc, char **argv) : QApplication(argc, argv)
{
    // The key name the program always carried; nothing is stored under it.
    setOrganizationName(QStringLiteral("应用程序向导生成的本地应用程序"));
    setApplicationName(QStringLiteral("Tavoline"));
    setApplicationVersion(QString::fromLatin1(ProgramVersion::Number()));
    // Lets the desktop match the window to its desktop entry and icon.
    setDesktopFileName(QStringLiteral("io.github.tavoline.Tavoline"));
    setWindowIcon(TavolineResources::Icon());

    FileSink::CatchFileSizeSignal();

    // Chinese texts, or English ones for a user whose language is another.
    InterfaceLanguage::Install(*this);
}

int CConverterApp::InitInstance()
{
    QString path;
    QString error;
    if (!StartPath(arguments(), path, error)) {
        std::fprintf(stderr, "tavoline: %s\ntry 'tavoline --help' for more information\n", qPrintable(error));
        return 2;
    }
    CConverterDlg dialog;
    const auto refuse = [path] {
        std::fprintf(stderr, "tavoline: %s is neither a folder nor a picture Tavoline reads\n",
                     qPrintable(QDir::toNativeSeparators(path)));
    };
    // A picture is read on a worker while the window already shows; its answer comes later.
    connect(&dialog, &CConverterDlg::pictureRead, &dialog, [path, refuse](const QString &read, int ok) {
        if (!ok && read == path)
            refuse();
    });
    if (!path.isEmpty() && !dialog.OpenPath(path)) {
        refuse();
    }
    return Run(dialog);
}

int CConverterApp::Run(CConverterDlg &dialog)
{
    int received = 0;
    TerminationWatcher watcher;
    connect(&watcher, &TerminationWatcher::terminating, &dialog, [&received](int signal) {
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
