#pragma once

#include "DecodeFailure.h"

#include <QString>

// Why a conversion or a preview failed, in the words of the window's language: one text per
// failure kind, chosen by the kind alone (the English ones are the command line's). A failure of
// no decoding kind is one of writing the output.
class FailureReason
{
public:
    static QString For(DecodeFailure failure);
};
