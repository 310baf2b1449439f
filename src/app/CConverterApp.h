#pragma once

#include <QApplication>

class CConverterDlg;

// The application object: sets up the process, runs the main dialog modally and ends when it closes.
class CConverterApp : public QApplication
{
    Q_OBJECT

public:
    CConverterApp(int &argc, char **argv);

    // Shows the main dialog modally; returns the process exit code once it is closed.
    int InitInstance();
    // Runs dialog modally until it is closed (0) or SIGTERM, SIGINT or SIGHUP arrives: then every
    // event loop is left, the dialog is closed, which stops its batch and waits for it, and the
    // result is 128 + the signal's number, as a shell reports a program the signal ended.
    static int Run(CConverterDlg &dialog);
};
