#pragma once

#include <QString>
#include <QtGlobal>

// Why a picture could not be decoded, as every decoder reports it and every front tells it in
// its own words: fronts choose by the kind, never by a text's wording.
enum class DecodeFailure
{
    None,
    Missing,       // there is no such file
    NotAPicture,   // no decoder knows the file
    TooLarge,      // the pixels would not fit in memory (the text gives the sizes)
    TooManyPixels, // over the pixel limit
    Damaged,       // data missing or corrupt
    Cancelled,
    OutOfMemory, // an allocation failed
    Unsupported, // a kind of picture the decoder does not handle
    Unreadable,  // anything else: the file could not be read
    Unwritable,  // the output could not be written (the text tells why)
};

// The decoders' texts for the kinds that need no details, and the one "too large" text.
class DecodeFailureText
{
public:
    static QString For(DecodeFailure failure);
    // "too large to decode: needs N MB, M MB available", in MB of 10^6 bytes.
    static QString TooLarge(qint64 neededBytes, qint64 availableBytes);
};
