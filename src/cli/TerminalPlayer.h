#pragma once

#include "PlayerClock.h"

#include <QByteArray>
#include <atomic>
#include <functional>
#include <vector>

// Plays the frames of an animation on a terminal: each frame drawn over the one before (the cursor
// moved back up to the first line, so the screen never scrolls), at the time the delays before it
// add up to from the first frame's showing, the cursor hidden meanwhile. Whatever ends the playing (the last
// loop, the cancel flag, a failure), the colours are reset and the cursor shown again. A frame is made before
// it is due, so drawing it is a single write.
class TerminalPlayer
{
public:
    // Makes frame index's lines into out; 1, or 0 on a failure.
    using Render = std::function<int(int index, QByteArray &out)>;
    // Writes bytes to the terminal; false on a failure.
    using Write = std::function<bool(const QByteArray &bytes)>;

    enum Result
    {
        Finished,
        Cancelled,
        Failed, // render or write failed
    };

    TerminalPlayer(PlayerClock &clock, Write write);

    // Plays frames of delaysMs[i] each, lines lines high, loops times (0: until cancel turns true).
    Result Play(const std::vector<int> &delaysMs, int lines, int loops, const Render &render,
                const std::atomic_bool *cancel);

private:
    PlayerClock &m_clock;
    Write m_write;
};
