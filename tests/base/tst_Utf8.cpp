/*
 * Checks that Utf8::SequenceLength, given a start and an end pointer, returns the byte count of
 * the one UTF-8 sequence at the start, or 0 when that sequence is ill-formed. The _data slot
 * builds a table of rows, and QtTest runs the test slot once for each row.
 */
#include "Utf8.h"

#include <QByteArray>
#include <QTest>

class TestUtf8 : public QObject
{
    Q_OBJECT

private slots:
    void sequenceLength_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qsizetype>("length");
        // Each row pairs input bytes with the expected length of the first sequence only. Trailing
        // bytes, as here, must not count, and 0 marks a rejected start.
        QTest::newRow("ASCII") << QByteArray("a\xC3") << qsizetype(1);
        QTest::newRow("two bytes") << QByteArray("\xC3\xA9z") << qsizetype(2);
        QTest::newRow("three bytes") << QByteArray("\xE5\xAD\x97") << qsizetype(3);
        QTest::newRow("four bytes") << QByteArray("\xF0\x9F\x98\x80") << qsizetype(4);
        QTest::newRow("largest code point") << QByteArray("\xF4\x8F\xBF\xBF") << qsizetype(4);
        QTest::newRow("continuation byte first") << QByteArray("\xA9") << qsizetype(0);
        QTest::newRow("overlong two bytes") << QByteArray("\xC1\xBF") << qsizetype(0);
        QTest::newRow("overlong three bytes") << QByteArray("\xE0\x9F\xBF") << qsizetype(0);
        QTest::newRow("overlong four bytes") << QByteArray("\xF0\x8F\xBF\xBF") << qsizetype(0);
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << qsizetype(0);
        QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << qsizetype(0);
        QTest::newRow("lead byte F5") << QByteArray("\xF5\x80\x80\x80") << qsizetype(0);
        QTest::newRow("bad third byte") << QByteArray("\xE5\xAD\x41") << qsizetype(0);
        // A lead byte that announces more bytes than the end pointer allows must give 0.
        QTest::newRow("cut short") << QByteArray("\xE5\xAD") << qsizetype(0);
    }
    void sequenceLength()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qsizetype, length);
        // The end is p plus the array size, so the function sees exactly the row's bytes.
        const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
        QCOMPARE(Utf8::SequenceLength(p, p + bytes.size()), length);
    }
};

// Appless because the function under test needs no Qt application object.
QTEST_APPLESS_MAIN(TestUtf8)
#include "tst_Utf8.moc"
