#include "CommandLine.h"
#include "ConvertCommand.h"
#include "FileName.h"
#include "ModuleGuiReaders.h"
#include "ProgramVersion.h"
#include "StandardDescriptors.h"

#include <QCoreApplication>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Qt's own warnings (a file engine asked to open no name, a plugin's complaint) are not the
// program's messages: every line a user sees comes from the program itself and says what it did.
// A fatal one still ends the program, named as the program's.
void KeepQtQuiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg)
        std::fprintf(stderr, "tavoline-convert: internal error: %s\n", message.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char *argv[])
{
    StandardDescriptors::OpenClosed();
    // Unless Qt's own diagnostics were asked for.
    if (!qEnvironmentVariableIsSet("QT_DEBUG_PLUGINS") && !qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        qInstallMessageHandler(KeepQtQuiet);
    // Taken before Qt sees argv: the fill text is checked on the bytes as typed.
    const QStringList arguments = FileName::DecodeArguments(argc, argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"tavoline-convert"_s);
    // Registered now, loaded only when a picture or a colour name needs them.
    ModuleGuiReaders readers;
    GuiReaders::Register(&readers);
    QCoreApplication::setApplicationVersion(QString::fromLatin1(ProgramVersion::Number()));

    CommandLine commandLine;
    switch (commandLine.Parse(arguments)) {
    case CommandLine::Help:
        std::fputs(qPrintable(commandLine.HelpText()), stdout);
        return 0;
    case CommandLine::Version:
        std::fputs(ProgramVersion::Text("tavoline-convert").constData(), stdout);
        return 0;
    case CommandLine::UsageError:
        std::fprintf(
            stderr,
            "tavoline-convert: %s\ntavoline-convert: try 'tavoline-convert --help' for more information\n",
            FileName::Display(commandLine.ErrorText()).toUtf8().constData());
        return 2;
    case CommandLine::Run:
        break;
    }
    return ConvertCommand(commandLine.Options()).Run();
}
