#pragma once

#include <QByteArray>

// What both programs print for --version, and the version they tell Qt.
class ProgramVersion
{
public:
    static const char *Number();
    // The program's name and version, the copyright and the licence, one line each.
    static QByteArray Text(const char *program);
};
