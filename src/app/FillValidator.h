#pragma once

#include <QValidator>

// Keeps the fill field within its width (FieldParsing::FillWidth: ASCII 1, any other character 2).
// Text that would go over it is cut where it was inserted, at the first character that no longer
// fits: typing a character that does not fit changes nothing, and a pasted or committed string
// keeps as much of its start as fits.
class FillValidator : public QValidator
{
    Q_OBJECT

public:
    FillValidator(int limit, QObject *parent);

    State validate(QString &input, int &pos) const override;

private:
    int m_limit;
};
