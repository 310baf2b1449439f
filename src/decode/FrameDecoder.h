#pragma once

#include "RowDecoder.h"

// What becomes of a frame's area before the next frame is drawn, as the file says.
enum class FrameDisposal
{
    Unspecified = 0, // left as it is, as Keep
    Keep = 1,
    Background = 2, // cleared to what shows where no frame is drawn
    Previous = 3,   // put back as it was before this frame
};

// One frame of an animation, as the file describes it.
struct AnimationFrame
{
    int delayMs = 0; // as stored (a GIF's hundredths of a second times 10); players set their own minimum
    FrameDisposal disposal = FrameDisposal::Unspecified;
    // The frame's area on the canvas, before clipping to it.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    // How long the frame is shown, as browsers play it: a delay of 10 ms or less (many files say
    // 0 and mean "fast") is shown for 100 ms.
    int ShownMs() const { return delayMs <= 10 ? 100 : delayMs; }
};

// A decoder of pictures that may hold several frames (an animation) on one canvas of Width() x
// Height(). After Open() it stands at frame 0 and ReadRows hands out that frame composed on the
// canvas, as for a still picture. SelectFrame(n) composes frame n over the frames before it as
// browsers show them (offsets, transparency, each earlier frame's disposal); the next ReadRows
// then starts again at the top row of frame n. Frames are composed in order: a later frame
// continues from the one before, an earlier one starts again from the file's start. Memory is
// one canvas (and the area a Previous frame puts back) whatever the number of frames.
class FrameDecoder : public RowDecoder
{
public:
    // Frames in the file, known after Open(); 1 for a still picture.
    virtual int FrameCount() const = 0;
    // Times the whole animation is played: 0 for ever, 1 when the file says nothing.
    virtual int LoopCount() const = 0;
    // Frame index (0 to FrameCount() - 1) as the file describes it.
    virtual AnimationFrame Frame(int index) const = 0;
    // 1 when the next ReadRows hands out frame index composed, else 0 with the failure (damage
    // in it or a frame before it, unless damaged pictures are kept, or cancellation).
    virtual int SelectFrame(int index) = 0;
};
