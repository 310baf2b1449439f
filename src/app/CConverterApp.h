#pragma once

#include <QApplication>
#include <QStringList>

class CConverterDlg;

// The application object: sets up the process, runs the main dialog modally and ends when it closes.
class CConverterApp : public QApplication
{
    Q_OBJECT

public:
    // Runs before the application object exists, on the arguments as given. Answers --help and
    // --version without a display (the manual page is made from them during the build), and refuses
    // to start when no display is set and no platform was chosen, where Qt would abort. Returns the
    // exit code when the process ends here, -1 when the window may start.
    static int BeforeStart(int &argc, char **argv);

    // Reads the program's arguments left after Qt took its own (arguments()): path becomes the
    // first PICTURE|FOLDER, absolute (relative ones start at the current folder), or stays empty
    // when none is given. 1 when the arguments are valid, 0 for a usage error (error says why).
    static int StartPath(const QStringList &arguments, QString &path, QString &error);

    CConverterApp(int &argc, char **argv);

    // Shows the main dialog modally with the start argument opened in it, as dropping it on the
    // window does; returns the process exit code once it is closed (2 for a usage error, with no
    // window shown).
    int InitInstance();
    // Runs dialog modally until it is closed (0) or SIGTERM, SIGINT or SIGHUP arrives: then every
    // event loop is left, the dialog is closed, which stops its batch and waits for it, and the
    // result is 128 + the signal's number, as a shell reports a program the signal ended.
    static int Run(CConverterDlg &dialog);
};
