#include "TerminalPlayer.h"

#include "AnsiCursor.h"
#include "AnsiFormatter.h"

#include <algorithm>

namespace {

// Later than this after its due time a frame counts as late.
constexpr qint64 LateNs = 10 * 1000000;

} // namespace

TerminalPlayer::TerminalPlayer(PlayerClock &clock, Write write) : m_clock(clock), m_write(std::move(write))
{
}

TerminalPlayer::Result TerminalPlayer::Play(const std::vector<int> &delaysMs, int lines, int loops,
                                            const Render &render, const std::atomic_bool *cancel)
{
    if (delaysMs.empty())
        return Finished;
    const QByteArray up = AnsiCursor::Up(lines);
    Result result = Finished;
    QByteArray frame;
    QByteArray bytes;
    qint64 due = 0;
    bool first = true;
    for (int loop = 0; result == Finished && (loops == 0 || loop < loops); ++loop) {
        for (size_t i = 0; i < delaysMs.size(); ++i) {
            if (cancel && cancel->load()) {
                result = Cancelled;
                break;
            }
            if (!render(int(i), frame)) {
                result = Failed;
                break;
            }
            // The animation starts when its first frame is ready: that one goes out at once,
            // with the cursor hidden.
            if (first)
                due = m_clock.Now();
            bytes = first ? AnsiCursor::Hide() + frame : up + frame;
            if (!m_clock.WaitUntil(due, cancel)) {
                result = Cancelled;
                break;
            }
            // A frame drawn late (made too slowly) does not hurry the one after it, which is due
            // its whole delay after this one is shown.
            const qint64 drawn = m_clock.Now();
            if (drawn - due > LateNs)
                due = drawn;
            if (!m_write(bytes)) {
                result = Failed;
                break;
            }
            first = false;
            due += qint64(delaysMs[i]) * 1000000;
        }
    }
    if (!m_write(AnsiFormatter::Reset() + AnsiCursor::Show()) && result == Finished)
        result = Failed;
    return result;
}
