#include "FillValidator.h"

#include "FieldParsing.h"

FillValidator::FillValidator(int limit, QObject *parent) : QValidator(parent), m_limit(limit)
{
}

QValidator::State FillValidator::validate(QString &input, int &pos) const
{
    // The edit calls this with the caret just after what was inserted: characters are taken away
    // from there backwards, whole code points at a time, until the rest fits.
    while (FieldParsing::FillWidth(input) > m_limit) {
        if (pos <= 0)
            return Invalid;
        const int length =
            pos >= 2 && input.at(pos - 1).isLowSurrogate() && input.at(pos - 2).isHighSurrogate() ? 2 : 1;
        input.remove(pos - length, length);
        pos -= length;
    }
    return Acceptable;
}
