// The application object: its names, and standard button texts in the desktop's language.
#include "CConverterApp.h"

#include <QTest>

class TestCConverterApp : public QObject
{
    Q_OBJECT

private slots:
    void names()
    {
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("应用程序向导生成的本地应用程序"));
        QVERIFY(!QApplication::windowIcon().isNull());
    }

    void standardButtonsFollowTheDesktopLanguage()
    {
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    }
};

int main(int argc, char **argv)
{
    // A Chinese desktop, as the program's users have.
    qputenv("LANG", "zh_CN.UTF-8");
    qputenv("LC_ALL", "zh_CN.UTF-8");
    CConverterApp app(argc, argv);
    TestCConverterApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_CConverterApp.moc"
