#pragma once

#include "DecodeFailure.h"

#include <QString>

// Why a decode or a conversion failed: the kind, which fronts choose their words by, and the
// text in English that tells the details. A default-made value is no failure.
struct DecodeError
{
    // A failure of that kind, with its usual text unless another is given.
    static DecodeError Of(DecodeFailure kind, const QString &text = QString())
    {
        return {kind, text.isEmpty() ? DecodeFailureText::For(kind) : text};
    }

    bool IsFailure() const { return kind != DecodeFailure::None; }

    DecodeFailure kind = DecodeFailure::None;
    QString text;
};
