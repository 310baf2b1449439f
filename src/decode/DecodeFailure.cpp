/*
 * Gives each failure kind its fixed English text, and builds the one text that carries sizes.
 */
#include "DecodeFailure.h"

#include <algorithm>

QString DecodeFailureText::For(DecodeFailure failure)
{
    switch (failure) {
    case DecodeFailure::None:
        return QString();
    case DecodeFailure::Missing:
        return QStringLiteral("no such file");
    case DecodeFailure::NotAPicture:
        return QStringLiteral("not a picture");
    case DecodeFailure::TooLarge:
        return QStringLiteral("too large to decode");
    case DecodeFailure::TooManyPixels:
        return QStringLiteral("too many pixels");
    case DecodeFailure::Damaged:
        return QStringLiteral("damaged picture");
    case DecodeFailure::Cancelled:
        return QStringLiteral("cancelled");
    case DecodeFailure::OutOfMemory:
        return QStringLiteral("out of memory");
    case DecodeFailure::Unsupported:
        return QStringLiteral("unsupported picture");
    case DecodeFailure::Unreadable:
        return QStringLiteral("cannot read the picture");
    case DecodeFailure::Unwritable:
        return QStringLiteral("cannot write the output");
    }
    // Reached only by a value outside the listed kinds, which gets no text, as None does.
    return QString();
}

QString DecodeFailureText::TooLarge(qint64 neededBytes, qint64 availableBytes)
{
    constexpr qint64 MB = 1000 * 1000;
    // Needed bytes round up and available ones round down, with a negative amount counting as 0:
    // 1,500,001 needed and 2,999,999 available read "needs 2 MB, 2 MB available".
    return QStringLiteral("too large to decode: needs %1 MB, %2 MB available")
        .arg((neededBytes + MB - 1) / MB)
        .arg(std::max<qint64>(availableBytes, 0) / MB);
}
