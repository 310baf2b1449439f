#pragma once
// Waits that keep the event loop running all the time. QTest::qWaitFor(), qWait() and the QTRY_
// macros sleep 10 ms between their turns of the loop; the web engine's browser side runs its tasks
// on this thread, so a page load, which passes between threads hundreds of times, then spends
// seconds asleep (and more on a busy machine).
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <functional>

// True once done() holds; false if it still does not after timeoutMs.
inline bool WaitUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    return done();
}

// Lets the event loop run for ms milliseconds.
inline void Pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

namespace EventWaitDetail {
template <typename A, typename B> bool Same(const A &actual, const B &expected)
{
    return actual == expected;
}
inline bool Same(double actual, double expected)
{
    return qFuzzyCompare(actual, expected);
}
} // namespace EventWaitDetail

// QTRY_VERIFY_WITH_TIMEOUT and QTRY_COMPARE_WITH_TIMEOUT without the sleeps.
#define WAIT_VERIFY(expr, timeoutMs) QVERIFY2(WaitUntil([&] { return bool(expr); }, (timeoutMs)), #expr)
#define WAIT_COMPARE(actual, expected, timeoutMs)                                                            \
    do {                                                                                                     \
        WaitUntil([&] { return EventWaitDetail::Same((actual), (expected)); }, (timeoutMs));                 \
        QCOMPARE(actual, expected);                                                                          \
    } while (false)
