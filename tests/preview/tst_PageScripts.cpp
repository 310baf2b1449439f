// The virtualised page's scripts come from the resources linked into every program of the preview.
#include "PageScripts.h"

#include <QtTest>

class TestPageScripts : public QObject
{
    Q_OBJECT
private slots:
    // Every program is a script of the resources called with the page's ids and its arguments.
    void programsAreCalledWithTheirArguments_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("contains");
        // String arguments are quoted, and the element kind is passed by its id, here 'cells'.
        QTest::newRow("measure") << PageScripts::Measure(PageScripts::Elements::Cells, 3, 2, 64, "<td>",
                                                         "<td>")
                                 << QStringLiteral("'cells',3,2,64,'<td>','<td>')");
        // Coordinates are written with six decimals, and the text is escaped so that a quote or
        // line break cannot end the string early.
        QTest::newRow("text window") << PageScripts::TextWindow(QPointF(1.5, -2), "a'b\nc")
                                     << QStringLiteral("1.500000,-2.000000,'a\\'b\\nc')");
        // The first id list goes in as bare numbers and the second as quoted strings.
        QTest::newRow("segments") << PageScripts::Segments(true, {QStringLiteral("7")},
                                                           {QStringLiteral("1"), QStringLiteral("2")},
                                                           "ff0000", "", false)
                                  << QStringLiteral(",true,[7],['1','2'],'ff0000','',false)");
        QTest::newRow("warm") << PageScripts::Warm({QStringLiteral("3"), QStringLiteral("4")})
                              << QStringLiteral(",[3,4])");
        QTest::newRow("whole content size")
            << PageScripts::WholeContentSize() << QStringLiteral("getBoundingClientRect");
    }
    void programsAreCalledWithTheirArguments()
    {
        QFETCH(QString, program);
        QFETCH(QString, contains);
        // Each program must begin with a comment line and hold a function expression. On failure,
        // the message prints the part of the program that the check looks at.
        QVERIFY2(program.startsWith(QStringLiteral("//")), qPrintable(program.left(80)));
        QVERIFY2(program.contains(QStringLiteral("(function(")), qPrintable(program.left(200)));
        QVERIFY2(program.contains(contains), qPrintable(program.right(200)));
    }

    // The skeleton's window and the scripts' ids are the same.
    void skeletonHasTheIds()
    {
        const QByteArray skeleton = PageScripts::Skeleton();
        QVERIFY(skeleton.contains("id=\"tavoline-space\""));
        QVERIFY(skeleton.contains("id=\"tavoline-window\""));
        // The scripts must use the same window id the skeleton writes. SegmentId's 't' prefix must
        // also match the segment prefix that Warm passes.
        QVERIFY(PageScripts::Warm({}).contains(QStringLiteral("window:'tavoline-window'")));
        QCOMPARE(PageScripts::SegmentId(12), QByteArray("t12"));
        QVERIFY(PageScripts::Warm({}).contains(QStringLiteral("segment:'t'")));
    }
};

QTEST_APPLESS_MAIN(TestPageScripts)

#include "tst_PageScripts.moc"
