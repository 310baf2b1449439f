#include "ProgramVersion.h"

const char *ProgramVersion::Number()
{
    return TAVOLINE_VERSION;
}

QByteArray ProgramVersion::Text(const char *program)
{
    return QByteArray(program) + ' ' + TAVOLINE_VERSION +
           "\n"
           "Copyright (c) " TAVOLINE_COPYRIGHT ".\n"
           "License MIT: <https://opensource.org/licenses/MIT>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}
