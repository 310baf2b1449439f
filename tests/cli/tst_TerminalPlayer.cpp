// The terminal player through a clock of the test's own: the frames' order, their due times, the
// loops, and the cleanup on every way out.
#include "AnsiCursor.h"
#include "AnsiFormatter.h"
#include "TerminalPlayer.h"

#include <QTest>

namespace {

constexpr qint64 Ms = 1000000;

// Time moves only when the player waits; every wait is recorded.
class RecordingClock : public PlayerClock
{
public:
    qint64 Now() override { return now; }
    bool WaitUntil(qint64 time, const std::atomic_bool *cancel) override
    {
        waits.push_back(time - Start);
        now = std::max(now, time);
        return !(cancel && cancel->load());
    }

    static constexpr qint64 Start = 5000 * Ms;
    qint64 now = Start;
    std::vector<qint64> waits; // after the start, in nanoseconds
};

QByteArray Frame(int index)
{
    return "frame" + QByteArray::number(index) + "\n";
}

} // namespace

class TestTerminalPlayer : public QObject
{
    Q_OBJECT

private slots:
    void playsInOrderAtTheDelays_data();
    void playsInOrderAtTheDelays();
    void lateFrameDoesNotHurryTheNext();
    void cancelled();
    void failures_data();
    void failures();
};

void TestTerminalPlayer::playsInOrderAtTheDelays_data()
{
    QTest::addColumn<int>("loops");
    QTest::newRow("once") << 1;
    QTest::newRow("three times") << 3;
}

void TestTerminalPlayer::playsInOrderAtTheDelays()
{
    QFETCH(int, loops);
    RecordingClock clock;
    QList<QByteArray> written;
    TerminalPlayer player(clock, [&](const QByteArray &bytes) {
        written += bytes;
        return true;
    });
    QList<int> rendered;
    const auto render = [&](int index, QByteArray &out) {
        rendered += index;
        out = Frame(index);
        return 1;
    };
    QCOMPARE(player.Play({40, 100, 60}, 1, loops, render, nullptr), TerminalPlayer::Finished);

    QList<QByteArray> expected;
    QList<int> order;
    std::vector<qint64> due;
    qint64 time = 0;
    for (int loop = 0; loop < loops; ++loop) {
        for (int i = 0; i < 3; ++i) {
            expected += (expected.isEmpty() ? AnsiCursor::Hide() : AnsiCursor::Up(1)) + Frame(i);
            order += i;
            due.push_back(time);
            time += QList<int>{40, 100, 60}[i] * Ms;
        }
    }
    expected += AnsiFormatter::Reset() + AnsiCursor::Show();
    QCOMPARE(written, expected);
    QCOMPARE(rendered, order);
    QCOMPARE(clock.waits, due);
}

// A frame that took long to make is drawn at once, and the next one is due its delay after it.
// The first frame is due when it is ready.
void TestTerminalPlayer::lateFrameDoesNotHurryTheNext()
{
    RecordingClock clock;
    TerminalPlayer player(clock, [](const QByteArray &) { return true; });
    const auto render = [&](int index, QByteArray &out) {
        clock.now += (index == 1 ? 500 : 3) * Ms;
        out = Frame(index);
        return 1;
    };
    QCOMPARE(player.Play({100, 100, 100}, 1, 1, render, nullptr), TerminalPlayer::Finished);
    QCOMPARE(clock.waits, (std::vector<qint64>{3 * Ms, 103 * Ms, 603 * Ms}));
}

// Ended by the flag (a signal) in an endless play: the terminal is put back all the same.
void TestTerminalPlayer::cancelled()
{
    RecordingClock clock;
    std::atomic_bool cancel{false};
    QList<QByteArray> written;
    TerminalPlayer player(clock, [&](const QByteArray &bytes) {
        written += bytes;
        if (written.size() == 7)
            cancel = true;
        return true;
    });
    const auto render = [](int index, QByteArray &out) {
        out = Frame(index);
        return 1;
    };
    QCOMPARE(player.Play({10, 20}, 2, 0, render, &cancel), TerminalPlayer::Cancelled);
    QCOMPARE(written.size(), 8);
    QCOMPARE(written.first(), AnsiCursor::Hide() + Frame(0));
    QCOMPARE(written.at(6), AnsiCursor::Up(2) + Frame(0));
    QCOMPARE(written.last(), AnsiFormatter::Reset() + AnsiCursor::Show());
}

void TestTerminalPlayer::failures_data()
{
    QTest::addColumn<int>("failedRender"); // the render that fails, -1: none
    QTest::addColumn<int>("failedWrite");  // the write that fails, -1: none
    QTest::addColumn<int>("writes");       // the writes tried, the cleanup's among them
    // Frame 0 with the cursor hidden, the cleanup.
    QTest::newRow("a frame cannot be made") << 1 << -1 << 2;
    // Frame 0, frame 1 refused, the cleanup.
    QTest::newRow("the terminal refuses a frame") << -1 << 1 << 3;
    QTest::newRow("the first frame cannot be made") << 0 << -1 << 1;
}

void TestTerminalPlayer::failures()
{
    QFETCH(int, failedRender);
    QFETCH(int, failedWrite);
    QFETCH(int, writes);
    RecordingClock clock;
    QList<QByteArray> written;
    TerminalPlayer player(clock, [&](const QByteArray &bytes) {
        written += bytes;
        return written.size() - 1 != failedWrite;
    });
    int renders = 0;
    const auto render = [&](int index, QByteArray &out) {
        out = Frame(index);
        return renders++ == failedRender ? 0 : 1;
    };
    QCOMPARE(player.Play({10, 20, 30}, 1, 1, render, nullptr), TerminalPlayer::Failed);
    QCOMPARE(written.last(), AnsiFormatter::Reset() + AnsiCursor::Show());
    QCOMPARE(written.size(), writes);
}

QTEST_GUILESS_MAIN(TestTerminalPlayer)
#include "tst_TerminalPlayer.moc"
