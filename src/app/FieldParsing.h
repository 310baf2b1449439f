#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// How the main dialog reads its text fields.
class FieldParsing
{
public:
    // The "%u" reading of a number: leading blanks skipped, an optional sign, then digits up to
    // the first non-digit; the value wraps modulo 2^32 and a minus negates it. Nothing when no
    // digit follows.
    static std::optional<quint32> ScanUnsigned(QStringView text);

    // Width of the fill text: an ASCII character counts 1, any other character 2.
    static int FillWidth(QStringView text);
};
