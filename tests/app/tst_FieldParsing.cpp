// How the main dialog reads its font-size and fill fields.
#include "FieldParsing.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestFieldParsing : public QObject
{
    Q_OBJECT

private slots:
    // The rows fix the scanning rules: blanks may come first, then at most one sign directly
    // before the digits, and digits are read up to the first non-digit. The value is kept modulo
    // 2^32, so "-1" gives 4294967295 and "4294967297" gives 1. A sign or blank with no digit
    // straight after it gives no value.
    void scanUnsigned_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hasValue");
        QTest::addColumn<quint32>("value");
        QTest::newRow("digits") << u"12"_s << true << 12u;
        QTest::newRow("leading blanks") << u" \t\n 7"_s << true << 7u;
        QTest::newRow("plus sign") << u"+9"_s << true << 9u;
        QTest::newRow("minus wraps") << u"-1"_s << true << 4294967295u;
        QTest::newRow("stops at the first non-digit") << u"15px"_s << true << 15u;
        QTest::newRow("wraps modulo 2^32") << u"4294967297"_s << true << 1u;
        QTest::newRow("empty") << u""_s << false << 0u;
        QTest::newRow("sign alone") << u"-"_s << false << 0u;
        QTest::newRow("letters first") << u"x5"_s << false << 0u;
        QTest::newRow("blank between sign and digits") << u"- 5"_s << false << 0u;
        // Only the ASCII digits 0 to 9 count, so full-width digits give no value at all.
        QTest::newRow("full-width digits are not digits") << u"１２"_s << false << 0u;
    }

    void scanUnsigned()
    {
        QFETCH(QString, text);
        QFETCH(bool, hasValue);
        QFETCH(quint32, value);
        const std::optional<quint32> scanned = FieldParsing::ScanUnsigned(text);
        QCOMPARE(scanned.has_value(), hasValue);
        // The value is compared only when one is expected, because an empty optional has nothing
        // to dereference.
        if (hasValue)
            QCOMPARE(*scanned, value);
    }

    // Widths are in display columns: an ASCII character counts 1 and 中 counts 2. The emoji is two
    // UTF-16 units, but it must count as one wide character of width 2, not as two separate units.
    void fillWidth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::newRow("empty") << u""_s << 0;
        QTest::newRow("one ASCII") << u"a"_s << 1;
        QTest::newRow("two ASCII") << u"ab"_s << 2;
        QTest::newRow("one Chinese") << u"中"_s << 2;
        QTest::newRow("Chinese and ASCII") << u"中a"_s << 3;
        QTest::newRow("outside the basic plane counts once") << u"😀"_s << 2;
    }

    void fillWidth()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QCOMPARE(FieldParsing::FillWidth(text), width);
    }
};

QTEST_GUILESS_MAIN(TestFieldParsing)
#include "tst_FieldParsing.moc"
