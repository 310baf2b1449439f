/*
 * Checks PageWrapper, which puts an output fragment into a page. IsValidBackground takes colour
 * names and #rgb or #rrggbb text and refuses every other form listed. Before and After surround
 * the fragment with a head holding the charset, the title and a style with the background, and a
 * default-made wrapper adds nothing. wellFormedPage joins Before, a fragment and After and reads
 * them back with an XML reader, so escaping, element order and each value are checked in one pass.
 */
#include "PageWrapper.h"
#include "QtGuiReaders.h"

#include <QTest>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

class TestPageWrapper : public QObject
{
    Q_OBJECT

private slots:
    // Qt's colour names and readers, as the programs register them.
    void initTestCase() { QtGuiReaders::Register(); }
    void background_data();
    void background();
    void wellFormedPage_data();
    void wellFormedPage();
    void unsetAddsNothing();
};

void TestPageWrapper::background_data()
{
    QTest::addColumn<QString>("colour");
    QTest::addColumn<bool>("valid");
    QTest::newRow("name") << u"white"_s << true;
    QTest::newRow("name, mixed case") << u"DarkSlateGray"_s << true;
    QTest::newRow("#rgb") << u"#abc"_s << true;
    QTest::newRow("#rrggbb") << u"#A0B1C2"_s << true;
    QTest::newRow("empty") << u""_s << false;
    QTest::newRow("unknown name") << u"blurple"_s << false;
    QTest::newRow("#rrrgggbbb, Qt only") << u"#aaabbbccc"_s << false;
    QTest::newRow("#aarrggbb") << u"#ffa0b1c2"_s << false;
    QTest::newRow("not hexadecimal") << u"#ggg"_s << false;
    // The colour is written into the page's style element, as wellFormedPage's style shows, so
    // text that could end that element has to be refused.
    QTest::newRow("markup") << u"red;}</style><script>"_s << false;
    QTest::newRow("space") << u"red "_s << false;
    QTest::newRow("rgb function") << u"rgb(1,2,3)"_s << false;
}

void TestPageWrapper::background()
{
    QFETCH(QString, colour);
    QFETCH(bool, valid);
    QCOMPARE(PageWrapper::IsValidBackground(colour), valid);
}

void TestPageWrapper::wellFormedPage_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::newRow("plain, CR LF") << u"photo.jpg"_s << QByteArray("\r\n");
    // Markup characters in the title must come back as the same text, which the XML reader can
    // only do if Before escapes them.
    QTest::newRow("markup in the name") << u"<b>&amp;\"x'.png"_s << QByteArray("\n");
    QTest::newRow("Chinese name") << u"图片.png"_s << QByteArray("\n");
}

// The page around a fragment that is itself well-formed, read back by an XML reader.
void TestPageWrapper::wellFormedPage()
{
    QFETCH(QString, title);
    QFETCH(QByteArray, lineEnd);
    const PageWrapper page(title, u"#123"_s);
    QVERIFY(page.IsSet());
    const QByteArray before = page.Before(lineEnd);
    // No document type: the page is laid out in quirks mode, as the preview lays out the fragment.
    QVERIFY(before.startsWith("<html>" + lineEnd));
    // Every line feed belongs to a line end, so with CR LF no bare LF is written.
    QCOMPARE(before.count(lineEnd), before.count('\n'));

    // Joined into one document so the reader sees the whole page; an unescaped title or an
    // unclosed element would set hasError.
    QXmlStreamReader reader(before + "<p>fragment</p>" + lineEnd + page.After(lineEnd));
    QStringList elements;
    QString readTitle, charset, style, body;
    bool sawDoctype = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isDTD())
            sawDoctype = true;
        // readElementText moves the reader to the element's end, so only start elements need
        // looking at.
        if (!reader.isStartElement())
            continue;
        elements += reader.name().toString();
        if (reader.name() == u"meta")
            charset = reader.attributes().value(u"charset"_s).toString();
        else if (reader.name() == u"title")
            readTitle = reader.readElementText();
        else if (reader.name() == u"style")
            style = reader.readElementText();
        else if (reader.name() == u"p")
            body = reader.readElementText();
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QVERIFY(!sawDoctype);
    QCOMPARE(elements,
             QStringList({u"html"_s, u"head"_s, u"meta"_s, u"title"_s, u"style"_s, u"body"_s, u"p"_s}));
    QCOMPARE(charset, u"utf-8"_s);
    QCOMPARE(readTitle, title);
    // The colour appears exactly as given, next to nowrap so lines are not broken at the window's
    // width.
    QCOMPARE(style, u"body { background: #123; white-space: nowrap; }"_s);
    QCOMPARE(body, u"fragment"_s);
}

void TestPageWrapper::unsetAddsNothing()
{
    // A default-made wrapper is unset, and both its parts are empty.
    const PageWrapper none;
    QVERIFY(!none.IsSet());
    QCOMPARE(none.Before("\n"), QByteArray());
    QCOMPARE(none.After("\n"), QByteArray());
}

QTEST_GUILESS_MAIN(TestPageWrapper)
#include "tst_PageWrapper.moc"
