// Which row segments the virtualised page holds, lacks, drops and reuses as the view moves.
#include "SegmentCache.h"

#include <QtTest>

namespace {
constexpr int Columns = 100;
constexpr int Rows = 50;
const QRect Bounds(0, 0, Columns, Rows);
} // namespace

class TestSegmentCache : public QObject
{
    Q_OBJECT
private slots:
    // The view widened to whole segments is placed as segments of one row each, on multiples of
    // SegmentColumns, and is then no longer missing.
    void placesWholeSegments()
    {
        SegmentCache cache;
        cache.Reset(Columns);
        const QRect visible(QPoint(20, 3), QPoint(40, 4));
        const SegmentCache::Plan plan = cache.Place(visible, Bounds, true, false);
        QCOMPARE(plan.gone, QVector<qint64>());
        QCOMPARE(plan.placed, QRect(QPoint(16, 3), QPoint(47, 4)));
        QCOMPARE(plan.placements.size(), 4);
        for (const SegmentCache::Placement &p : plan.placements) {
            QCOMPARE(p.first % SegmentCache::SegmentColumns, 0);
            QCOMPARE(p.count, SegmentCache::SegmentColumns);
            QCOMPARE(p.key, cache.Key(p.row, p.first));
            QCOMPARE(p.from, qint64(-1));
        }
        QVERIFY(cache.Missing(visible).isEmpty());
        QCOMPARE(cache.Bounds(), plan.placed);
        QVERIFY(cache.Place(visible, Bounds, true, false).placements.isEmpty());
    }

    void missing_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QVector<QRect>>("gaps");
        // The cache holds row 2, columns 16 to 47.
        QTest::newRow("held") << QRect(QPoint(20, 2), QPoint(40, 2)) << QVector<QRect>{};
        QTest::newRow("left of it") << QRect(QPoint(10, 2), QPoint(20, 2))
                                    << QVector<QRect>{QRect(QPoint(10, 2), QPoint(15, 2))};
        QTest::newRow("both sides") << QRect(QPoint(0, 2), QPoint(60, 2))
                                    << QVector<QRect>{QRect(QPoint(0, 2), QPoint(15, 2)),
                                                      QRect(QPoint(48, 2), QPoint(60, 2))};
        QTest::newRow("other rows") << QRect(QPoint(30, 1), QPoint(30, 3))
                                    << QVector<QRect>{QRect(30, 1, 1, 1), QRect(30, 3, 1, 1)};
    }
    void missing()
    {
        QFETCH(QRect, area);
        QFETCH(QVector<QRect>, gaps);
        SegmentCache cache;
        cache.Reset(Columns);
        cache.Place(QRect(QPoint(20, 2), QPoint(40, 2)), Bounds, true, false);
        QCOMPARE(cache.Missing(area), gaps);
    }

    // A row's last segment ends with the row.
    void lastSegmentEndsWithTheRow()
    {
        SegmentCache cache;
        cache.Reset(Columns);
        const SegmentCache::Plan plan = cache.Place(QRect(QPoint(90, 0), QPoint(99, 0)), Bounds, true, false);
        QCOMPARE(plan.placements.size(), 2);
        QCOMPARE(plan.placements[0].first, 80);
        QCOMPARE(plan.placements[1].first, 96);
        QCOMPARE(plan.placements[1].count, 4);
    }

    // Segments more than half a view away leave; those of the same length are reused for what
    // comes into view, and only when reuse is allowed.
    void farSegmentsLeaveOrAreReused_data()
    {
        QTest::addColumn<bool>("reuse");
        QTest::newRow("reused") << true;
        QTest::newRow("dropped") << false;
    }
    void farSegmentsLeaveOrAreReused()
    {
        QFETCH(bool, reuse);
        SegmentCache cache;
        cache.Reset(Columns);
        const QRect first(QPoint(0, 0), QPoint(15, 1)); // one segment in each of two rows
        const SegmentCache::Plan before = cache.Place(first, Bounds, reuse, false);
        QCOMPARE(before.placements.size(), 2);
        const QRect far(QPoint(0, 40), QPoint(15, 41));
        const SegmentCache::Plan after = cache.Place(far, Bounds, reuse, false);
        QCOMPARE(after.placements.size(), 2);
        QVector<qint64> from;
        for (const SegmentCache::Placement &p : after.placements)
            from.append(p.from);
        std::sort(from.begin(), from.end());
        if (reuse) {
            QCOMPARE(from, (QVector<qint64>{cache.Key(0, 0), cache.Key(1, 0)}));
            QVERIFY(after.gone.isEmpty());
        } else {
            QCOMPARE(from, (QVector<qint64>{-1, -1}));
            QCOMPARE(after.gone.size(), 2);
        }
        QCOMPARE(cache.Bounds(), far);
        QVERIFY(cache.Missing(first).size() == 2);
    }

    // Segments near the view stay, and are taken for reuse only when none leave.
    void nearSegmentsStay()
    {
        SegmentCache cache;
        cache.Reset(Columns);
        cache.Place(QRect(QPoint(0, 10), QPoint(15, 19)), Bounds, true, false);
        // Ten rows down: the five rows more than half a view away leave and are moved first, then
        // the five kept ones, farthest first; none is laid out anew.
        const SegmentCache::Plan plan =
            cache.Place(QRect(QPoint(0, 20), QPoint(15, 29)), Bounds, true, false);
        QVERIFY(plan.gone.isEmpty());
        QCOMPARE(plan.placements.size(), 10);
        QCOMPARE(plan.placements.first().from, cache.Key(10, 0));
        QCOMPARE(plan.placements.last().from, cache.Key(19, 0));
        for (const SegmentCache::Placement &p : plan.placements)
            QVERIFY(p.from >= 0);
        QCOMPARE(cache.Bounds(), QRect(QPoint(0, 20), QPoint(15, 29)));
    }

    // A segment the page could not reuse is missing again.
    void dropped()
    {
        SegmentCache cache;
        cache.Reset(Columns);
        const QRect visible(QPoint(0, 0), QPoint(15, 0));
        cache.Place(visible, Bounds, true, false);
        cache.Drop({cache.Key(0, 0)});
        QCOMPARE(cache.Missing(visible), QVector<QRect>{visible});
        QVERIFY(cache.IsEmpty());
    }

    // New segments are cold until taken, unless placed warm; moved ones are not cold.
    void coldSegments()
    {
        SegmentCache cache;
        cache.Reset(Columns);
        cache.Place(QRect(QPoint(0, 0), QPoint(15, 0)), Bounds, true, true);
        QVERIFY(!cache.HasCold());
        // Row 0 leaves and is moved into one of row 1's three segments.
        cache.Place(QRect(QPoint(0, 1), QPoint(47, 1)), Bounds, true, false);
        QVERIFY(cache.HasCold());
        QCOMPARE(cache.TakeCold(1).size(), 1);
        QCOMPARE(cache.TakeCold(2).size(), 1);
        QVERIFY(!cache.HasCold());
    }
};

QTEST_APPLESS_MAIN(TestSegmentCache)

#include "tst_SegmentCache.moc"
