/*
 * Polls the row counter on a timer and makes a ProgressBar only after Delay has passed. The
 * converter's thread stores into m_rowsDone while Tick reads it on the timer's thread.
 */
#include "RowProgress.h"

#include <cstdio>

RowProgress::RowProgress(bool enabled, const QString &name, std::function<int()> rows)
    : m_name(name), m_rows(std::move(rows))
{
    if (!enabled)
        return;
    m_clock.start();
    m_timer.setInterval(Interval);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
    m_timer.start();
}

void RowProgress::Tick()
{
    // Ticks before Delay do nothing, so quick conversions never show a bar.
    if (m_clock.elapsed() < Delay.count())
        return;
    if (!m_bar) {
        const int rows = m_rows();
        // When the row count is unknown, the timer stops and no bar is ever made.
        if (rows < 0) {
            m_timer.stop();
            return;
        }
        m_bar.emplace(stderr, rows, true);
    }
    m_bar->Update(m_rowsDone.load(std::memory_order_relaxed), m_name);
}

void RowProgress::Finish()
{
    m_timer.stop();
    if (m_bar)
        m_bar->Finish();
}
