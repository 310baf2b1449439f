#pragma once

#include <QtGlobal>

// UTF-8 as the strict decoders read it: no overlong forms, no surrogates, nothing above U+10FFFF.
class Utf8
{
public:
    // Bytes of the valid sequence starting at p (reading at most end - p bytes), 0 when there is none.
    static qsizetype SequenceLength(const uchar *p, const uchar *end);
};
