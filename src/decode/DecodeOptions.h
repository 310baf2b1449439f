#pragma once

#include "BackgroundColour.h"

#include <QtGlobal>
#include <atomic>

// How a picture is to be decoded: one value, handed from the converter to the picture source and
// from it to the decoder, so each setting is chosen once and read where it applies.
struct DecodeOptions
{
    // Pictures of more pixels than this are refused before decoding unless the limit is raised:
    // a few bytes of header may promise gigabytes of work. Above every camera's picture.
    static constexpr qint64 DefaultMaxPixels = qint64(1) << 28;

    // When it turns true, decoding stops within a row (within a read for whole pictures); it
    // must outlive the decode. May be null.
    const std::atomic_bool *cancel = nullptr;
    // Bytes a whole-picture decode may take; -1: the available memory less a margin
    // (MemoryBudget::ForDecoding), asked when the picture is opened.
    qint64 memoryBudget = -1;
    // A valid colour: pixels with an opacity are laid over it. Invalid (the default): the colour
    // channels as stored, opacity dropped.
    BackgroundColour background;
    // The byte every buffer of pixels is filled with before decoding into it: decoding twice
    // with different fills shows a pixel that no decoder wrote.
    uchar bufferFill = 0;
    // Off: data found missing or corrupt fails the decode with "damaged picture: <reason>".
    // On: decoding goes on with what can be read (missing pixels stay the fill) and the first
    // reason is the warning.
    bool keepDamaged = false;
    // The most pixels a picture may have; 0: no limit.
    qint64 maxPixels = DefaultMaxPixels;
    // On: rows come upright as the file's orientation tag (Exif) says; off: as stored.
    bool applyOrientation = true;
};
