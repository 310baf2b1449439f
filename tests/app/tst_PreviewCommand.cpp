// The main dialog's Preview command: what it hands the preview window in each mode, and when it
// shows nothing.
#include "CConverterDlg.h"
#include "CHtmlCtrl.h"
#include "CReViewDlg.h"
#include "EventWait.h"
#include "ModalAnswer.h"
#include "OrientedPictures.h"
#include "PictureSelection.h"
#include "TestFiles.h"
#include "WebEngineStart.h"

#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using OrientedPictures::PngChunk;

// A PNG file whose header announces width x height pixels and whose data is empty.
QByteArray PngHeader(quint32 width, quint32 height)
{
    // The IHDR data starts with width and then height, each written as four bytes from the high
    // byte down (shifts 24, 16, 8, 0). For example, 200000 is 0x00030D40, giving the bytes 00 03
    // 0D 40.
    QByteArray header;
    for (const quint32 value : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8)
            header += char((value >> shift) & 0xff);
    }
    header += QByteArray("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, no interlace
    // The standard PNG signature is followed by the IHDR chunk, an empty IDAT and IEND. Only the
    // header gives the size, so refusing the file has to rest on that size alone.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) + PngChunk("IDAT", QByteArray()) +
           PngChunk("IEND", QByteArray());
}

class TestPreviewCommand : public QObject
{
    Q_OBJECT

public:
    static void initMain() { StartWebEngineTest(); }

private:
    QTemporaryDir m_dir;
    // A 2 x 1 picture, black then white, made once and shared by the tests that need no other.
    QString m_picture;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_picture = m_dir.filePath(QStringLiteral("pic.png"));
        // Black then white is why the expected markup reads "#000000" before "#FFFFFF", and why
        // the text mode gives "#" then a space.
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

        // The two coloured rows differ only in the fill. An empty field falls back to 0, and the
        // one-column 0 gives line-height 50% while the two-column 中 gives 100%.
        QTest::newRow("coloured characters, empty fill keeps 0")
            << int(CConverterDlg::IdModeHtml) << QString()
            << QStringList{
                   QStringLiteral("<font style=\"line-height:50%;font-size:10px;\">"),
                   QStringLiteral("<font color=\"#000000\">0</font><font color=\"#FFFFFF\">0</font>")};
        QTest::newRow("coloured characters")
            << int(CConverterDlg::IdModeHtml) << QStringLiteral("中")
            << QStringList{
                   QStringLiteral("<font style=\"line-height:100%;font-size:10px;\">"),
                   QStringLiteral("<font color=\"#000000\">中</font><font color=\"#FFFFFF\">中</font>")};
        QTest::newRow("table") << int(CConverterDlg::IdModeTable) << QStringLiteral("0")
                               << QStringList{QStringLiteral(
                                      "<td bgcolor=\"#000000\"></td><td bgcolor=\"#FFFFFF\"></td>")};
        // In text mode the black pixel becomes "#" and the white one a space, then the row ends
        // with a newline.
        QTest::newRow("text") << int(CConverterDlg::IdModeTxt) << QStringLiteral("0")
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
        QCOMPARE(SelectPictureAndWait(dlg, m_picture), 1);
        qobject_cast<QLineEdit *>(dlg.GetDlgItem(CConverterDlg::IdFill))->setText(fill);
        QTest::mouseClick(dlg.GetDlgItem(radio), Qt::LeftButton, {}, QPoint(5, 5));

        QString page;
        QWidget *owner = nullptr;
        // This runs while the preview is modal. Once the fragment is shown, the page is serialised
        // through toHtml, whose callback is asynchronous, and the handler waits for it before
        // closing the window.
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
            const auto wait = [&] { WAIT_VERIFY(serialised, 60000); };
            wait();
            preview->reject();
        });
        QTest::mouseClick(dlg.GetDlgItem(CConverterDlg::IdPreview), Qt::LeftButton);
        QVERIFY(answer.Answered());
        // The preview window must be owned by the dialog.
        QCOMPARE(owner, &dlg);
        for (const QString &part : parts) {
            QVERIFY2(page.contains(part), qPrintable(page));
        }
        // A preview writes nothing and leaves the status bar and the Open button alone.
        QCOMPARE(dlg.StatusText(), QStringLiteral("就绪!"));
        // The Open button stays hidden and no output path is recorded.
        QVERIFY(!dlg.OpenButton()->isVisible());
        QCOMPARE(dlg.GetLastOutputFile(), QString());
        // No output file appears beside the picture in either format.
        QVERIFY(!QFile::exists(m_picture + QStringLiteral(".html")));
        QVERIFY(!QFile::exists(m_picture + QStringLiteral(".txt")));
    }

    // The preview shows what Convert would write: with an output width, that many characters per
    // row and the rows in proportion (twice as tall as wide), never more than the picture has.
    // 0 shows no preview and says why in the status bar.
    void outputWidthSizesThePreview_data()
    {
        QTest::addColumn<QString>("width");
        QTest::addColumn<QSize>("shape"); // invalid: refused
        // The picture is 200 x 120. The rows come to height × columns / width / 2: for 100 columns
        // that is 120 × 100 / 200 / 2 = 30. A width of 1000 is held at 200 columns, giving 60
        // rows. A width of 1 still gives one row.
        QTest::newRow("empty: one per pixel") << QString() << QSize(200, 120);
        QTest::newRow("1") << QStringLiteral("1") << QSize(1, 1);
        QTest::newRow("100") << QStringLiteral("100") << QSize(100, 30);
        QTest::newRow("wider than the picture") << QStringLiteral("1000") << QSize(200, 60);
        QTest::newRow("0") << QStringLiteral("0") << QSize();
    }
    void outputWidthSizesThePreview()
    {
        QFETCH(QString, width);
        QFETCH(QSize, shape);
        const QString picture = m_dir.filePath(QStringLiteral("wide.png"));
        QVERIFY(TestFiles::SavePicture(picture, 200, 120, qRgb(0, 0, 0)));

        CConverterDlg dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(SelectPictureAndWait(dlg, picture), 1);
        // Text mode is used so the output is plain rows whose shape can be measured.
        QTest::mouseClick(dlg.GetDlgItem(CConverterDlg::IdModeTxt), Qt::LeftButton, {}, QPoint(5, 5));
        qobject_cast<QLineEdit *>(dlg.GetDlgItem(CConverterDlg::IdOutputWidth))->setText(width);

        QString page;
        ModalAnswer<CReViewDlg> answer([&](CReViewDlg *preview) {
            bool serialised = false;
            CHtmlCtrl &view = preview->HtmlCtrl();
            QObject::connect(&view, &CHtmlCtrl::fragmentShown, preview, [&] {
                view.page()->toHtml([&](const QString &html) {
                    page = html;
                    serialised = true;
                });
            });
            const auto wait = [&] { WAIT_VERIFY(serialised, 60000); };
            wait();
            preview->reject();
        });
        QTest::mouseClick(dlg.GetDlgItem(CConverterDlg::IdPreview), Qt::LeftButton);
        // With width 0 no preview opens, and the status explains why.
        if (!shape.isValid()) {
            QVERIFY(!answer.Answered());
            QCOMPARE(dlg.StatusText(), QStringLiteral("输出宽度必须大于0!"));
            return;
        }
        QVERIFY(answer.Answered());
        const QString start = QStringLiteral("<pre style=\"font-size:10px;\">");
        // If the opening tag is missing, indexOf returns -1 and from becomes start.size() - 1,
        // which fails the check below.
        const qsizetype from = page.indexOf(start) + start.size();
        const qsizetype to = page.indexOf(QStringLiteral("</pre>"), from);
        QVERIFY2(from >= start.size() && to > from, qPrintable(page.left(200)));
        // OutputShape measures columns and rows of the text between the tags.
        QCOMPARE(TestFiles::OutputShape(page.mid(from, to - from).toUtf8()), shape);
        QCOMPARE(dlg.StatusText(), QStringLiteral("就绪!"));
    }

    // Refused from the header, before decoding: 200000 x 200000 pixels would need 120 GB, and a
    // few hundred bytes declaring 65500 x 65500 would still reserve 12.9 GB.
    void tooLargeToDecodeSaysWhy_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // empty: the fixture of that name
        QTest::addColumn<QString>("needs");
        // The MB figures match 3 bytes per pixel in units of 1,000,000 bytes. For example, 65500 ×
        // 65500 × 3 = 12,870,750,000 bytes, shown as 12871.
        QTest::newRow("png header of 200000 x 200000")
            << QStringLiteral("huge.png") << PngHeader(200000, 200000) << QStringLiteral("120000");
        QTest::newRow("jpeg claiming 65500 x 65500")
            << QStringLiteral("claims-65500.jpg") << QByteArray() << QStringLiteral("12871");
        QTest::newRow("png claiming 65500 x 65500")
            << QStringLiteral("claims-65500.png") << QByteArray() << QStringLiteral("12871");
    }
    void tooLargeToDecodeSaysWhy()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, needs);
        const QString picture = m_dir.filePath(name);
        // Any earlier file of that name is removed, because QFile::copy does not overwrite.
        QFile::remove(picture);
        if (bytes.isEmpty()) {
            QVERIFY(QFile::copy(QStringLiteral(TAVOLINE_TEST_DATA "/") + name, picture));
        } else {
            QFile file(picture);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        CConverterDlg dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(SelectPictureAndWait(dlg, picture), 1);

        QString text;
        ModalAnswer<QMessageBox> box([&](QMessageBox *message) {
            text = message->text();
            message->accept();
        });
        QTest::mouseClick(dlg.GetDlgItem(CConverterDlg::IdPreview), Qt::LeftButton);
        QVERIFY(box.Answered());
        // The message must begin with the Chinese reason and also carry the decoder's English
        // detail with the MB figure.
        QVERIFY2(text.startsWith(QStringLiteral("图片太大")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("too large to decode: needs %1 MB").arg(needs)),
                 qPrintable(text));
        // No modal window may remain open after the box has been answered.
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(dlg.StatusText(), QStringLiteral("就绪!"));
    }

    // A picture that cannot be shown says why once the window has gone, instead of vanishing.
    void failureSaysWhy_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // what the chosen picture becomes; "cut": its first half
        QTest::addColumn<QString>("text");
        QTest::newRow("not a picture any more")
            << QByteArray("not a picture\n") << QStringLiteral("无法预览此图片: 不是图片。");
        QTest::newRow("damaged") << QByteArray("cut") << QStringLiteral("无法预览此图片: 图片已损坏。");
    }
    void failureSaysWhy()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("pic.png"));
        // The picture is valid when chosen and is spoiled only afterwards, so the failure arises
        // at preview time.
        QVERIFY(TestFiles::SavePicture(picture, 60, 40));
        CConverterDlg dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(SelectPictureAndWait(dlg, picture), 1);
        // "cut" stands for the first half of the file just saved, cut off mid-data.
        if (bytes == "cut") {
            const QByteArray whole = TestFiles::ReadAll(picture);
            bytes = whole.left(whole.size() / 2);
        }
        QVERIFY(TestFiles::WriteAll(picture, bytes));

        QString shown;
        ModalAnswer<QMessageBox> box([&](QMessageBox *message) {
            shown = message->text();
            message->accept();
        });
        QTest::mouseClick(dlg.GetDlgItem(CConverterDlg::IdPreview), Qt::LeftButton);
        QVERIFY(box.Answered());
        QCOMPARE(shown, text);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(dlg.StatusText(), QStringLiteral("就绪!"));
    }

    // Two ways to have no picture: none was chosen, or the chosen file was deleted afterwards.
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
            QCOMPARE(SelectPictureAndWait(dlg, picture), 1);
            QVERIFY(QFile::remove(picture));
        }
        // The handler would close any preview at once, and an unanswered ModalAnswer proves that
        // none opened.
        ModalAnswer<CReViewDlg> answer([](CReViewDlg *preview) { preview->reject(); });
        QTest::mouseClick(dlg.GetDlgItem(CConverterDlg::IdPreview), Qt::LeftButton);
        QVERIFY(!answer.Answered());
        QCOMPARE(dlg.StatusText(), QStringLiteral("就绪!"));
    }
};

QTEST_MAIN(TestPreviewCommand)

#include "tst_PreviewCommand.moc"
