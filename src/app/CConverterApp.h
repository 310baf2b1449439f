#pragma once

#include <QApplication>

// The application object: sets up the process, runs the main dialog modally and ends when it closes.
class CConverterApp : public QApplication
{
    Q_OBJECT

public:
    CConverterApp(int &argc, char **argv);

    // Shows the main dialog modally; returns the process exit code once it is closed.
    int InitInstance();
};
