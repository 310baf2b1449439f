/*
 * Reads a number the way %u does, and measures the fill text's width.
 */
#include "FieldParsing.h"

#include <QList>

std::optional<quint32> FieldParsing::ScanUnsigned(QStringView text)
{
    qsizetype i = 0;
    const auto isBlank = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
    };
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    const qsizetype firstDigit = i;
    quint32 value = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        value = value * 10u + static_cast<quint32>(text[i].unicode() - u'0');
        ++i;
    }
    if (i == firstDigit)
        return std::nullopt;
    // Negation is done in unsigned arithmetic, so "-5" gives 0u - 5 = 4294967291 rather than
    // failing.
    return negative ? 0u - value : value;
}

int FieldParsing::FillWidth(QStringView text)
{
    int width = 0;
    // toUcs4 joins surrogate pairs into one code point, so a character outside the BMP counts 2
    // once, not 2 for each half.
    for (const char32_t c : text.toUcs4())
        width += c < 0x80 ? 1 : 2;
    return width;
}
