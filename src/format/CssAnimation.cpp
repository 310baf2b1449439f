/*
 * Builds HTML and CSS text that plays frames in turn with no script. Before writes a style sheet
 * with one @keyframes rule per frame and opens a grid container. Each frame's own output goes
 * between FrameBefore, which names that frame's animation, and FrameAfter; After closes the
 * container. Bytes adds up the sizes of these same strings, so it matches what the calls emit for
 * the same lineEnd.
 */
#include "CssAnimation.h"

#include <QString>

namespace {

const QByteArray Prefix = QByteArrayLiteral("tavoline-frame");

// A point of one showing as a keyframe offset: the percentage with up to four decimals, so no
// two frames' edges meet at the same offset for any animation a file can hold.
QByteArray Percent(qint64 ms, qint64 total)
{
    // For example, 250 of 1000 ms gives 25.0000, trimmed to 25%; 100 of 300 gives 33.3333%.
    QByteArray text = QByteArray::number(double(ms) * 100 / double(total), 'f', 4);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text + '%';
}

} // namespace

CssAnimation::CssAnimation(std::vector<int> shownMs, int loops)
    : m_shownMs(std::move(shownMs)), m_loops(loops)
{
    // An empty list becomes one 100 ms frame, so Keyframes and the loops always have a frame to
    // index.
    if (m_shownMs.empty())
        m_shownMs.push_back(100);
    for (int ms : m_shownMs)
        m_durationMs += ms;
}

QByteArray CssAnimation::Keyframes(int index) const
{
    static const QByteArray visible = QByteArrayLiteral(" { visibility: visible; }");
    static const QByteArray hidden = QByteArrayLiteral(" { visibility: hidden; }");
    qint64 start = 0;
    for (int i = 0; i < index; ++i)
        start += m_shownMs[size_t(i)];
    const qint64 end = start + m_shownMs[size_t(index)];
    const bool last = index == FrameCount() - 1;
    // Every step holds its value up to the next (step-end): the edges are exact.
    QByteArray text = "@keyframes " + Prefix + QByteArray::number(index) + " { ";
    // With {100, 300}, frame 0 is visible at 0% and hidden from 25%. Frame 1 is hidden at 0%,
    // visible from 25% and still visible at 100%, which fill-mode forwards holds once a finite
    // loop count ends.
    if (index == 0) {
        text += "0%" + visible;
    } else {
        text += "0%" + hidden + ' ' + Percent(start, m_durationMs) + visible;
    }
    if (!last)
        text += ' ' + Percent(end, m_durationMs) + hidden;
    text += " 100%" + (last ? visible : hidden) + " }";
    return text;
}

QByteArray CssAnimation::Before(const QByteArray &lineEnd) const
{
    // A loop count of 0 becomes infinite.
    const QByteArray iterations = m_loops == 0 ? QByteArrayLiteral("infinite") : QByteArray::number(m_loops);
    QByteArray text = "<style>" + lineEnd;
    text += ".tavoline-frames { display: inline-grid; }" + lineEnd;
    text += ".tavoline-frames > div { grid-area: 1 / 1; visibility: hidden; animation-duration: " +
            QByteArray::number(m_durationMs) + "ms; animation-iteration-count: " + iterations +
            "; animation-timing-function: step-end; animation-fill-mode: forwards; }" + lineEnd;
    // With animation off under reduced motion, only these default visibilities remain, so only the
    // first frame shows.
    text += ".tavoline-frames > div:first-child { visibility: visible; }" + lineEnd;
    for (int i = 0; i < FrameCount(); ++i)
        text += Keyframes(i) + lineEnd;
    text +=
        "@media (prefers-reduced-motion: reduce) { .tavoline-frames > div { animation: none; } }" + lineEnd;
    text += "</style>" + lineEnd;
    text += "<div class=\"tavoline-frames\">" + lineEnd;
    return text;
}

QByteArray CssAnimation::FrameBefore(int index, const QByteArray &lineEnd) const
{
    return "<div style=\"animation-name: " + Prefix + QByteArray::number(index) + ";\">" + lineEnd;
}

QByteArray CssAnimation::FrameAfter(const QByteArray &lineEnd) const
{
    return "</div>" + lineEnd;
}

QByteArray CssAnimation::After(const QByteArray &lineEnd) const
{
    return "</div>" + lineEnd;
}

qint64 CssAnimation::Bytes(qint64 frameBytes, const QByteArray &lineEnd) const
{
    // Every string is built just to take its size. FrameBefore is measured per index, since the
    // number in it grows in digits.
    qint64 total = Before(lineEnd).size() + After(lineEnd).size();
    for (int i = 0; i < FrameCount(); ++i)
        total += FrameBefore(i, lineEnd).size() + frameBytes + FrameAfter(lineEnd).size();
    return total;
}
