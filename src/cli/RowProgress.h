#pragma once

#include "ProgressBar.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

// A bar of one conversion's rows on a terminal, shown once the conversion has run for Delay: the
// converter counts the rows it has written in Counter() (on its own thread); the bar reads the
// count every Interval on the thread whose event loop runs meanwhile. The number of rows is asked
// for only when the bar first shows.
class RowProgress
{
public:
    static constexpr std::chrono::milliseconds Delay{500};
    static constexpr std::chrono::milliseconds Interval{100};

    // rows gives the output's rows, or a negative number when they cannot be told (no bar then);
    // enabled false: nothing is ever drawn.
    RowProgress(bool enabled, const QString &name, std::function<int()> rows);
    std::atomic<int> *Counter() { return &m_rowsDone; }
    // Removes the bar, if it was drawn; nothing is drawn afterwards.
    void Finish();

private:
    void Tick();

    QString m_name;
    std::function<int()> m_rows;
    std::atomic<int> m_rowsDone{0};
    std::optional<ProgressBar> m_bar;
    QElapsedTimer m_clock;
    QTimer m_timer;
};
