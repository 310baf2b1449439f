// The preview as root: the web engine's sandbox does not start for root, and the engine would end
// the whole program. Unless the user turned the sandbox off, the preview is refused with a box that
// says why, and the window goes on. Unlike the other preview tests, this one leaves the sandbox on.
#include "CConverterDlg.h"
#include "CReViewDlg.h"
#include "EngineSandbox.h"
#include "ModalAnswer.h"
#include "PictureSelection.h"
#include "PreviewCommand.h"
#include "TestFiles.h"
#include "WebEngineStart.h"

#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

class TestPreviewAsRoot : public QObject
{
    Q_OBJECT

public:
    static void initMain() { StartWebEngineTest(TestSandbox::On); }

private slots:
    void refusesOnlyRootWithTheSandboxOn_data()
    {
        QTest::addColumn<uint>("uid");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<bool>("refuses");
        QTest::newRow("user") << 1000u << QStringList() << false;
        QTest::newRow("root") << 0u << QStringList() << true;
        QTest::newRow("root, sandbox off")
            << 0u << QStringList{QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX=1")} << false;
        // The engine takes the variable's presence, whatever its value.
        QTest::newRow("root, variable empty")
            << 0u << QStringList{QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX=")} << false;
        QTest::newRow("root, engine flag")
            << 0u << QStringList{QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --no-sandbox")}
            << false;
        QTest::newRow("root, other engine flags")
            << 0u << QStringList{QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --no-sandboxes")}
            << true;
    }
    void refusesOnlyRootWithTheSandboxOn()
    {
        QFETCH(uint, uid);
        QFETCH(QStringList, environment);
        QFETCH(bool, refuses);
        QProcessEnvironment env;
        for (const QString &entry : environment)
            env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        QCOMPARE(EngineSandbox::RefusesToStart(uid_t(uid), env), refuses);
    }

    // Pressing 预览(V) as root shows a box that says why, and the window goes on.
    void previewAsRootIsRefusedWithAReason()
    {
        if (geteuid() != 0)
            QSKIP("needs root");
        QVERIFY(EngineSandbox::RefusesToStart());
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("pic.png"));
        QVERIFY(TestFiles::SavePicture(picture, 4, 3));
        CConverterDlg dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(SelectPictureAndWait(dlg, picture), 1);

        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool previewShown = false;
        ModalAnswer<QMessageBox> box([&](QMessageBox *message) {
            text = message->text();
            icon = message->icon();
            previewShown = !dlg.findChildren<CReViewDlg *>().isEmpty();
            message->accept();
        });
        QTest::mouseClick(dlg.GetDlgItem(CConverterDlg::IdPreview), Qt::LeftButton);
        QVERIFY(box.Answered());
        QVERIFY(!previewShown);
        QCOMPARE(text, PreviewCommand::SandboxText());
        QVERIFY2(text.contains(QStringLiteral("root")) &&
                     text.contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX=1")),
                 qPrintable(text));
        QCOMPARE(icon, QMessageBox::Warning);
        // The window is still there and works.
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.StatusText(), QStringLiteral("就绪!"));
        QTest::mouseClick(dlg.GetDlgItem(CConverterDlg::IdConvert), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(dlg.StatusText(), QStringLiteral("pic.png 转换完成!"), 30000);
    }
};

QTEST_MAIN(TestPreviewAsRoot)
#include "tst_PreviewAsRoot.moc"
