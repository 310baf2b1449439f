// Where rows and columns sit in the virtualised page, from measured samples, without a web engine.
#include "PageGeometry.h"

#include <QtTest>

namespace {
// A measurement of evenly spaced elements as the measuring script reports it: every step-th
// index, the second and the last.
QVariantList Indices(int count, int step)
{
    // For count 10 and step 4 the list is 0, 1, 4, 8, 9. With step 1 it is every index, because
    // the i > 1 check keeps index 1 from being added twice. A count of 0 or 1 still yields the
    // lone 0.
    QVariantList out{0};
    if (count > 1)
        out << 1;
    for (int i = step; i < count - 1; i += step)
        if (i > 1)
            out << i;
    if (count > 2)
        out << count - 1;
    return out;
}

// Each index becomes a start on an even pitch: with first 8 and pitch 10, indices 0, 1 and 4 give
// 8, 18 and 48.
QVariantList Starts(const QVariantList &indices, double first, double pitch)
{
    QVariantList out;
    for (const QVariant &i : indices)
        out << first + pitch * i.toInt();
    return out;
}

// Columns are 10 pixels apart and rows 16, both starting at 8, with the origin at the page's
// corner. Page and content sizes are passed through unchanged, so a test can leave them empty.
PageGeometry::Measurement Even(int rows, int columns, int step, QSizeF page, QSizeF content)
{
    PageGeometry::Measurement m;
    m.columnIndices = Indices(columns, step);
    m.columnStarts = Starts(m.columnIndices, 8, 10);
    m.rowIndices = Indices(rows, step);
    m.rowStarts = Starts(m.rowIndices, 8, 16);
    m.origin = QPointF(0, 0);
    m.page = page;
    m.content = content;
    return m;
}

// A geometry of rows x columns elements of 10 x 16 pixels starting at (8, 8).
PageGeometry Grid(int rows, int columns)
{
    // The geometry is unshortened and measured at every index (step 1) against a 100 x 100 view.
    // The tests below rely on column starts at 8 + 10 i and row starts at 8 + 16 i.
    PageGeometry g(rows, columns, false);
    const bool ok = g.Apply(Even(rows, columns, 1, QSizeF(), QSizeF()), true, QSizeF(100, 100));
    if (!ok)
        qWarning("the grid was not taken");
    return g;
}
} // namespace

class TestPageGeometry : public QObject
{
    Q_OBJECT
private slots:
    void sampleSize_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("shorten");
        QTest::addColumn<int>("sampleRows");
        QTest::addColumn<int>("sampleColumns");
        QTest::newRow("whole") << 1000 << 300 << false << 1000 << 300;
        // Whole grid units are left out: 1000 - 832 and 300 - 128.
        QTest::newRow("shortened") << 1000 << 300 << true << 168 << 172;
        QTest::newRow("small") << 100 << 128 << true << 100 << 128;
        // An empty picture still gets a sample of one row and one column.
        QTest::newRow("empty") << 0 << 0 << true << 1 << 1;
    }
    void sampleSize()
    {
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(bool, shorten);
        const PageGeometry geometry(rows, columns, shorten);
        QFETCH(int, sampleRows);
        QFETCH(int, sampleColumns);
        QCOMPARE(geometry.SampleSize().first, sampleRows);
        QCOMPARE(geometry.SampleSize().second, sampleColumns);
        // The measuring step starts at the layout grid whether or not the sample is shortened.
        // Only a failed whole measurement drops it to 1, as unevenSampleIsMeasuredAgain shows.
        QCOMPARE(geometry.MeasureStep(), PageGeometry::LayoutGrid);
    }

    // A shortened sample that overflows the view: every place follows from the measured ones,
    // and the page and content reach as far as the left-out elements span.
    void shortenedSampleExtendsThePage()
    {
        PageGeometry geometry(1000, 300, true);
        const auto [rows, columns] = geometry.SampleSize();
        // The sample's page holds 172 columns of 10 px and 168 rows of 16 px with margins of 8,
        // which makes 1736 x 2704. That is larger than the 400 x 300 view in both directions.
        const QSizeF page(8 + 10 * columns + 8, 8 + 16 * rows + 8);
        QVERIFY(geometry.Apply(Even(rows, columns, PageGeometry::LayoutGrid, page, page), true,
                               QSizeF(400, 300)));
        QCOMPARE(geometry.Columns(), 300);
        QCOMPARE(geometry.Rows(), 1000);
        // These places are extended from the sample's pitch: column 299 is at 8 + 2990 = 2998 and
        // row 999 at 8 + 15984 = 15992.
        QCOMPARE(geometry.ColumnX().at(299), 8 + 10 * 299.0);
        QCOMPARE(geometry.RowY().at(999), 8 + 16 * 999.0);
        // 3016 x 16016 is the full grid plus the margins on both sides.
        QCOMPARE(geometry.PageSize(), QSizeF(8 + 10 * 300 + 8, 8 + 16 * 1000 + 8));
        QCOMPARE(geometry.ContentSize(), geometry.PageSize());
        QVERIFY(geometry.EvenlySpaced());
    }

    // A shortened sample that does not scroll that way measures too little: a sample wider than
    // the view is asked for.
    void sampleWithinTheViewIsWidened()
    {
        PageGeometry geometry(200, 2000, true);
        const auto [rows, columns] = geometry.SampleSize();
        // The 144 sampled columns measure 1440 px plus margins, far short of the 3000 px view. The
        // page also reports no width, so Apply refuses the sample.
        QCOMPARE(columns, 2000 - 1856);
        const QSizeF page(0, 8 + 16 * rows + 8);
        QVERIFY(!geometry.Apply(Even(rows, columns, PageGeometry::LayoutGrid, page, page), true,
                                QSizeF(3000, 300)));
        // 300 columns fill the view, and a grid unit more.
        QVERIFY(geometry.SampleSize().second >= 300 + PageGeometry::LayoutGrid);
        // Only the direction that failed to overflow the view is widened; the row sample keeps its
        // size.
        QCOMPARE(geometry.SampleSize().first, rows);
        QVERIFY(geometry.PageSize().isEmpty()); // nothing was taken
    }

    // Uneven places: a shortened sample is given up for the whole first row and column; a whole
    // one is read at every element.
    void unevenSampleIsMeasuredAgain_data()
    {
        QTest::addColumn<bool>("shorten");
        QTest::addColumn<int>("sampleColumns");
        QTest::addColumn<int>("step");
        QTest::newRow("shortened") << true << 300 << PageGeometry::LayoutGrid;
        QTest::newRow("whole") << false << 300 << 1;
    }
    void unevenSampleIsMeasuredAgain()
    {
        QFETCH(bool, shorten);
        PageGeometry geometry(300, 300, shorten);
        const auto [rows, columns] = geometry.SampleSize();
        PageGeometry::Measurement m =
            Even(rows, columns, PageGeometry::LayoutGrid, QSizeF(5000, 5000), QSizeF());
        // The third measured column start moves by a quarter pixel, so the columns no longer share
        // one pitch.
        m.columnStarts[2] = m.columnStarts[2].toDouble() + 0.25;
        QVERIFY(!geometry.Apply(m, true, QSizeF(400, 300)));
        QFETCH(int, sampleColumns);
        QFETCH(int, step);
        // Both cases end with all 300 columns. The shortened one keeps the grid step, while the
        // whole one drops to step 1.
        QCOMPARE(geometry.SampleSize().second, sampleColumns);
        QCOMPARE(geometry.MeasureStep(), step);
    }

    // Text needs exact places only where it was measured: between them, evenly.
    void fill_data()
    {
        QTest::addColumn<QVariantList>("indices");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<QVector<double>>("out");
        // The values 2, 4 and 10 at indices 0, 1 and 4 share a pitch of 2, so indices 2 and 3 get
        // 6 and 8.
        QTest::newRow("even") << QVariantList{0, 1, 4} << QVariantList{2.0, 4.0, 10.0} << true << true
                              << QVector<double>{2, 4, 6, 8, 10};
        // With 11 at index 4, the last gap would need 7/3 per index against 2 before it, so an
        // exact fill refuses.
        QTest::newRow("uneven exact")
            << QVariantList{0, 1, 4} << QVariantList{2.0, 4.0, 11.0} << true << false << QVector<double>{};
        // Not exact: from 4 to 10.9 over three indices gives 2.3 each, hence 6.3 and 8.6.
        QTest::newRow("uneven between") << QVariantList{0, 1, 4} << QVariantList{2.0, 4.0, 10.9} << false
                                        << true << QVector<double>{2, 4, 6.3, 8.6, 10.9};
        // When every index is measured, the uneven values are taken as they are.
        QTest::newRow("every one") << QVariantList{0, 1, 2} << QVariantList{0.0, 1.0, 5.0} << true << true
                                   << QVector<double>{0, 1, 5};
        // Index and value lists of different lengths fail even when exactness is not asked for.
        QTest::newRow("lengths differ")
            << QVariantList{0, 1} << QVariantList{0.0} << false << false << QVector<double>{};
    }
    void fill()
    {
        QFETCH(QVariantList, indices);
        QFETCH(QVariantList, values);
        QFETCH(bool, exact);
        QFETCH(bool, filled);
        QFETCH(QVector<double>, out);
        // Places are filled for every index up to the last measured one, so the count is that
        // index plus one.
        const int count = indices.last().toInt() + 1;
        QVector<double> places;
        QCOMPARE(PageGeometry::Fill(indices, values, count, exact, places), filled);
        if (!filled)
            return;
        QCOMPARE(places.size(), out.size());
        for (qsizetype i = 0; i < places.size(); ++i)
            QVERIFY2(std::abs(places[i] - out[i]) < 1e-9, qPrintable(QString::number(i)));
    }

    void indexAt_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<int>("index");
        // Grid(10, 10) starts its columns at 8, 18, ..., 98. A position before the first start
        // maps to 0, one inside a column to that column, one on a start to the column it begins,
        // and one past the last start to 9.
        QTest::newRow("before") << 0.0 << 0;
        QTest::newRow("at the first") << 8.0 << 0;
        QTest::newRow("inside") << 27.9 << 1;
        QTest::newRow("at a start") << 28.0 << 2;
        QTest::newRow("past the last") << 1000.0 << 9;
    }
    void indexAt()
    {
        QFETCH(double, position);
        QFETCH(int, index);
        const PageGeometry geometry = Grid(10, 10);
        QCOMPARE(PageGeometry::IndexAt(geometry.ColumnX(), position), index);
    }

    void wantedWindow_data()
    {
        QTest::addColumn<QRectF>("view");
        QTest::addColumn<QRect>("wanted");
        // Two more rows and columns on every side, within the picture.
        QTest::newRow("top left") << QRectF(0, 0, 50, 40) << QRect(QPoint(0, 0), QPoint(6, 4));
        // The view's left and right edges at x 300 and 400 fall in columns 29 and 39, from (x - 8)
        // / 10 rounded down. Its top and bottom at y 400 and 560 fall in rows 24 and 34, from (y -
        // 8) / 16. Two more each way gives columns 27 to 41 and rows 22 to 36.
        QTest::newRow("inside") << QRectF(300, 400, 100, 160) << QRect(QPoint(27, 22), QPoint(41, 36));
        // Column 89 and row 93, less two, give 87 and 91; the far side is cut at 99, the last
        // index.
        QTest::newRow("bottom right") << QRectF(900, 1500, 200, 200) << QRect(QPoint(87, 91), QPoint(99, 99));
    }
    void wantedWindow()
    {
        QFETCH(QRectF, view);
        QFETCH(QRect, wanted);
        QCOMPARE(Grid(100, 100).WantedWindow(view), wanted);
    }

    void windowAround_data()
    {
        QTest::addColumn<QRect>("visible");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<int>("divisor");
        QTest::addColumn<bool>("align");
        QTest::addColumn<QRect>("window");
        QTest::newRow("quarter margins")
            << QRect(100, 200, 40, 20) << qint64(1000000) << 4 << false << QRect(90, 195, 60, 30);
        QTest::newRow("aligned to the grid") << QRect(100, 200, 40, 20) << qint64(1000000) << 4 << true
                                             << QRect(QPoint(64, 195), QPoint(149, 224));
        // The margins shrink as the divisor doubles: 80 x 40 with 2, then 60 x 30 with 4, then 50
        // x 24 (1200) with 8, the first size within 1500.
        QTest::newRow("halved margins") << QRect(100, 200, 40, 20) << qint64(1500) << 2 << false
                                        << QRect(95, 198, 50, 24); // 80 x 40 and 60 x 30 pass the limit
        // Even the visible 40 x 20 (800) exceeds 200, so the window is cut to 20 x 10, exactly the
        // limit, around the visible rectangle's middle.
        QTest::newRow("middle only") << QRect(100, 200, 40, 20) << qint64(200) << 4 << false
                                     << QRect(109, 204, 20, 10);
        // Margins of 20 and 10 would reach above and left of the picture. They are cut at 0 rather
        // than moved, leaving 60 x 30.
        QTest::newRow("within the picture")
            << QRect(0, 0, 40, 20) << qint64(1000000) << 2 << false << QRect(0, 0, 60, 30);
    }
    void windowAround()
    {
        QFETCH(QRect, visible);
        QFETCH(qint64, limit);
        QFETCH(int, divisor);
        QFETCH(bool, align);
        QFETCH(QRect, window);
        QCOMPARE(Grid(1000, 1000).WindowAround(visible, limit, divisor, align), window);
    }

    void evenlySpaced()
    {
        QVERIFY(PageGeometry::EvenlySpaced({0, 1.5, 3, 4.5}));
        QVERIFY(!PageGeometry::EvenlySpaced({0, 1.5, 3, 4.6}));
        // Equal values have no pitch and do not count as evenly spaced.
        QVERIFY(!PageGeometry::EvenlySpaced({2, 2, 2}));
    }
};

// No application object is created, so the geometry is tested as arithmetic on measurements alone.
QTEST_APPLESS_MAIN(TestPageGeometry)

#include "tst_PageGeometry.moc"
