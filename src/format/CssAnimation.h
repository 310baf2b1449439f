#pragma once

#include <QByteArray>
#include <vector>

// The text around the frames of an animation in HTML output that plays them in a browser with CSS
// alone: the frames are stacked in one grid cell, and each is made visible for its own share of
// one showing by an animation of its own, with the file's delays and loop count. Where the reader
// asks for reduced motion the animations are off and the first frame stands still. A player that
// stops (a finite loop count) stays on the last frame, as a GIF does.
class CssAnimation
{
public:
    // shownMs: how long each frame is shown (at least one frame); loops: times the whole is played,
    // 0 for ever.
    CssAnimation(std::vector<int> shownMs, int loops);

    int FrameCount() const { return int(m_shownMs.size()); }
    // Milliseconds of one showing.
    qint64 DurationMs() const { return m_durationMs; }
    // Before the first frame: the style sheet and the opening of the frames' container.
    QByteArray Before(const QByteArray &lineEnd) const;
    // Around frame index's own output.
    QByteArray FrameBefore(int index, const QByteArray &lineEnd) const;
    QByteArray FrameAfter(const QByteArray &lineEnd) const;
    // After the last frame.
    QByteArray After(const QByteArray &lineEnd) const;
    // The bytes all of this adds around frames of frameBytes each.
    qint64 Bytes(qint64 frameBytes, const QByteArray &lineEnd) const;

private:
    // index's keyframes: visible from its start to its end, hidden elsewhere.
    QByteArray Keyframes(int index) const;

    std::vector<int> m_shownMs;
    int m_loops;
    qint64 m_durationMs = 0;
};
