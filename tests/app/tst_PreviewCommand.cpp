// The main dialog's Preview command: what it hands the preview window in each mode, and when it
// shows nothing.
#include "CConverterDlg.h"
#include "CHtmlCtrl.h"
#include "CReViewDlg.h"
#include "ModalAnswer.h"

#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

class TestPreviewCommand : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_picture;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_picture = m_dir.filePath(QStringLiteral("pic.png"));
        QImage image(2, 1, QImage::Format_RGB32);
        image.setPixel(0, 0, qRgb(0, 0, 0));
        image.setPixel(1, 0, qRgb(255, 255, 255));
        QVERIFY(image.save(m_picture));
    }

    void previewShowsTheConversion_data()
    {
        QTest::addColumn<int>("radio");
        QTest::addColumn<QString>("fill");
        QTest::addColumn<QStringList>("parts"); // as the page serialises them

        QTest::newRow("coloured characters, empty fill keeps 0")
            << 1006 << QString()
            << QStringList{
                   QStringLiteral("<font style=\"line-height:50%;font-size:10px;\">"),
                   QStringLiteral("<font color=\"#000000\">0</font><font color=\"#FFFFFF\">0</font>")};
        QTest::newRow("coloured characters")
            << 1006 << QStringLiteral("中")
            << QStringList{
                   QStringLiteral("<font style=\"line-height:100%;font-size:10px;\">"),
                   QStringLiteral("<font color=\"#000000\">中</font><font color=\"#FFFFFF\">中</font>")};
        QTest::newRow("table") << 1007 << QStringLiteral("0")
                               << QStringList{QStringLiteral(
                                      "<td bgcolor=\"#000000\"></td><td bgcolor=\"#FFFFFF\"></td>")};
        QTest::newRow("text") << 1013 << QStringLiteral("0")
                              << QStringList{QStringLiteral("<pre style=\"font-size:10px;\"># \n</pre>")};
    }
    void previewShowsTheConversion()
    {
        QFETCH(int, radio);
        QFETCH(QString, fill);
        QFETCH(QStringList, parts);

        CConverterDlg dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(dlg.SelectPicture(m_picture), 1);
        qobject_cast<QLineEdit *>(dlg.GetDlgItem(CConverterDlg::IdFill))->setText(fill);
        QTest::mouseClick(dlg.GetDlgItem(radio), Qt::LeftButton, {}, QPoint(5, 5));

        QString page;
        QWidget *owner = nullptr;
        ModalAnswer<CReViewDlg> answer([&](CReViewDlg *preview) {
            owner = preview->parentWidget();
            bool serialised = false;
            CHtmlCtrl &view = preview->HtmlCtrl();
            QObject::connect(&view, &CHtmlCtrl::fragmentShown, preview, [&] {
                view.page()->toHtml([&](const QString &html) {
                    page = html;
                    serialised = true;
                });
            });
            const auto wait = [&] { QTRY_VERIFY_WITH_TIMEOUT(serialised, 60000); };
            wait();
            preview->reject();
        });
        QTest::mouseClick(dlg.GetDlgItem(CConverterDlg::IdPreview), Qt::LeftButton);
        QVERIFY(answer.Answered());
        QCOMPARE(owner, &dlg);
        for (const QString &part : parts) {
            QVERIFY2(page.contains(part), qPrintable(page));
        }
        // A preview writes nothing and leaves the status bar and the Open button alone.
        QCOMPARE(dlg.StatusText(), QStringLiteral("就绪!"));
        QVERIFY(!dlg.OpenButton()->isVisible());
        QCOMPARE(dlg.GetLastOutputFile(), QString());
        QVERIFY(!QFile::exists(m_picture + QStringLiteral(".html")));
        QVERIFY(!QFile::exists(m_picture + QStringLiteral(".txt")));
    }

    void noPictureShowsNothing_data()
    {
        QTest::addColumn<bool>("selectFirst");
        QTest::newRow("none chosen") << false;
        QTest::newRow("picture gone") << true;
    }
    void noPictureShowsNothing()
    {
        QFETCH(bool, selectFirst);
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("gone.png"));
        CConverterDlg dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        if (selectFirst) {
            QVERIFY(QFile::copy(m_picture, picture));
            QCOMPARE(dlg.SelectPicture(picture), 1);
            QVERIFY(QFile::remove(picture));
        }
        ModalAnswer<CReViewDlg> answer([](CReViewDlg *preview) { preview->reject(); });
        QTest::mouseClick(dlg.GetDlgItem(CConverterDlg::IdPreview), Qt::LeftButton);
        QVERIFY(!answer.Answered());
        QCOMPARE(dlg.StatusText(), QStringLiteral("就绪!"));
    }
};

int main(int argc, char **argv)
{
    // The preview's web engine runs without its sandbox when the tests run as root.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    CHtmlCtrl::RegisterSchemes();
    QApplication app(argc, argv);
    TestPreviewCommand test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_PreviewCommand.moc"
