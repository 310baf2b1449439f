// The single-picture commands of the main dialog: choosing and dropping, the information line,
// Convert with its status texts and the Open button; and the folder buttons of the batch group.
#include "BatchCommand.h"
#include "CConverterDlg.h"
#include "CFolderDialog.h"
#include "COutputStatusBar.h"
#include "DialogFixture.h"
#include "EntryGate.h"
#include "EventWait.h"
#include "FileName.h"
#include "GifFiles.h"
#include "ModalAnswer.h"
#include "OrientedPictures.h"
#include "PictureInfoReader.h"
#include "PictureSelection.h"
#include "PictureSource.h"
#include "SinglePictureCommand.h"
#include "TestFiles.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using TestFiles::ReadAll;

namespace {
// Casts the dialog's item for this id to a line edit; qobject_cast yields null for any other
// widget type, and callers here dereference the result at once, so the id must name an edit.
QLineEdit *Edit(const CConverterDlg &dlg, int id)
{
    return qobject_cast<QLineEdit *>(dlg.GetDlgItem(id));
}

// Reads the text of the dialog's information item, which must be a QLabel because the cast result
// is used without a check.
QString InfoLine(const CConverterDlg &dlg)
{
    return qobject_cast<QLabel *>(dlg.GetDlgItem(CConverterDlg::IdInfo))->text();
}

// Drops the given items on the dialog as a file manager does: a text/uri-list.
void Drop(CConverterDlg &dlg, const QStringList &uris)
{
    // The mime data and both events live on the stack. This works because QApplication::sendEvent
    // delivers each event before returning. The entries are joined with CRLF and end with one, the
    // line form of a uri-list.
    QMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"), uris.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    // Any point inside the dialog serves; the same point is given to the enter event and the drop.
    // The drag-enter event goes first so the dialog can accept the drag before the drop arrives.
    const QPoint at(40, 40);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dlg, &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dlg, &drop);
}
// What a folder chooser shows: its caption, its prompt, and whether its path edit takes typing.
struct ChooserSeen
{
    // Filled by Inspect. The bool starts false, so a test that needs to see it read as false sets
    // it to true before the chooser opens.
    QString caption;
    QString prompt;
    bool editable = false;
};

// Reads what the chooser shows into seen; returns its path edit.
QLineEdit *Inspect(CFolderDialog *chooser, ChooserSeen &seen)
{
    // The caption is recorded before the edit lookup, so it is kept even when the edit is missing.
    // In that case the function returns null and leaves prompt and editable as they were.
    seen.caption = chooser->windowTitle();
    auto *edit = chooser->findChild<QLineEdit *>(QStringLiteral("14148"));
    if (edit == nullptr) {
        return nullptr;
    }
    // The prompt is the text of the label whose buddy is the path edit. If several labels point at
    // it, the last one found wins; if none does, the prompt stays empty.
    seen.editable = edit->isEnabled();
    for (QLabel *label : chooser->findChildren<QLabel *>()) {
        if (label->buddy() == edit) {
            seen.prompt = label->text();
        }
    }
    return edit;
}
} // namespace

class TestSinglePicture : public QObject
{
    Q_OBJECT

private:
    // One temporary folder for the whole run. initTestCase fills it once, and every test function
    // reads from it, so tests that add files to it remove them again.
    QTemporaryDir m_dir;
    // Recreated for each test function by init and destroyed by cleanup, so no selection, field
    // text or worker carries over between tests.
    std::unique_ptr<CConverterDlg> m_dlg;
    // Set by OpenRecordingDialog. Its calls list records what the Open button asked to launch, and
    // the test compares it afterwards.
    RecordingLauncher *m_launcher = nullptr;

    CConverterDlg &Dlg() { return *m_dlg; }
    QString Path(const QString &name) const { return m_dir.filePath(name); }
    QString Uri(const QString &name) const { return QUrl::fromLocalFile(Path(name)).toString(); }

    // Clicks five pixels in from the widget's corner, so the press lands inside even a small
    // button or radio item.
    void Click(int id) { QTest::mouseClick(Dlg().GetDlgItem(id), Qt::LeftButton, {}, QPoint(5, 5)); }
    // Clicks Convert and waits for its worker to end.
    void Convert()
    {
        // The same wait covers a refused Convert: nothing starts, the conversion is already idle,
        // and the check passes at once. A conversion that is still running after 30 s fails the
        // test.
        Click(CConverterDlg::IdConvert);
        QTRY_VERIFY_WITH_TIMEOUT(Dlg().Conversion()->IsIdle(), 30000);
    }

    // A 2 x 1 picture: a black pixel, then a white one.
    void MakePicture(const QString &name)
    {
        // The pixel order of this picture decides the expected outputs below. The black pixel
        // comes first and the white one second, giving for example "# " in text mode and #000000
        // then #FFFFFF in the HTML modes.
        QImage image(2, 1, QImage::Format_RGB32);
        image.setPixel(0, 0, qRgb(0, 0, 0));
        image.setPixel(1, 0, qRgb(255, 255, 255));
        QVERIFY(image.save(Path(name)));
    }

private slots:
    // Both pictures, the text file and the three folders are made here once. The drop, selection
    // and folder chooser tests rely on them existing.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        MakePicture(QStringLiteral("pic.png"));
        MakePicture(QStringLiteral("second.png"));
        QFile text(Path(QStringLiteral("notes.txt")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture\n");
        text.close();
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder")));
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("other")));
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("third")));
    }

    // A QVERIFY failing inside init fails the test function about to run, so no test works on a
    // dialog that did not open.
    void init() { QVERIFY(OpenRecordingDialog(m_dlg, m_launcher)); }
    void cleanup() { m_dlg.reset(); }

    void selectPicture()
    {
        // SelectPictureAndWait returns 0 when the file is not taken and 1 when it is, as the pairs
        // of checks in this test show.
        QCOMPARE(SelectPictureAndWait(Dlg(), Path(QStringLiteral("notes.txt"))), 0);
        QCOMPARE(Dlg().PicturePath(), QString());
        QCOMPARE(InfoLine(Dlg()), QString());

        QCOMPARE(SelectPictureAndWait(Dlg(), Path(QStringLiteral("pic.png"))), 1);
        QCOMPARE(Dlg().PicturePath(), Path(QStringLiteral("pic.png")));
        QCOMPARE(Edit(Dlg(), CConverterDlg::IdPicturePath)->text(), Path(QStringLiteral("pic.png")));
        // The line gives width * height and then the MIME type; here 2 * 1 comes from MakePicture.
        QCOMPARE(InfoLine(Dlg()), QStringLiteral("大小: 2 * 1, 格式: image/png"));

        // A file that is not a picture changes nothing.
        QCOMPARE(SelectPictureAndWait(Dlg(), Path(QStringLiteral("notes.txt"))), 0);
        QCOMPARE(Dlg().PicturePath(), Path(QStringLiteral("pic.png")));
        QCOMPARE(InfoLine(Dlg()), QStringLiteral("大小: 2 * 1, 格式: image/png"));
    }

    // A phone's portrait photo, stored on its side with orientation 6: its upright size.
    void phonePhotoIsUpright()
    {
        // The JPEG is encoded in memory as 400 x 200, then tagged with orientation 6 before it is
        // written. The expected 200 * 400 is therefore the stored size with width and height
        // swapped.
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(QImage(400, 200, QImage::Format_RGB32).save(&buffer, "jpeg"));
        const QString path = Path(QStringLiteral("portrait.jpg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(OrientedPictures::Tag(jpeg, 6));
        file.close();
        QCOMPARE(SelectPictureAndWait(Dlg(), path), 1);
        QCOMPARE(InfoLine(Dlg()), QStringLiteral("大小: 200 * 400, 格式: image/jpeg"));
    }

    // A picture whose information takes long (held at a gate here) never holds the window: the
    // line says it is being read, the path is not taken yet, and choosing another picture
    // cancels the first read, whose answer is never shown.
    void slowPictureIsReadOnAWorker()
    {
        // The first picture's read waits at a gate; the test learns when it has gone on.
        QSemaphore reached;
        QSemaphore passes;
        QSemaphore firstWentOn;
        std::atomic_bool firstCancelled{false};
        const QString slow = Path(QStringLiteral("pic.png"));
        // Only the slow path waits at the semaphores; every other path goes straight to
        // PictureSource::Info. The cancel flag is read only after the gate releases, so it shows
        // whatever the second selection did to the first read.
        Dlg().InfoReader()->SetReadFunction(
            [&, slow](const QString &path, PictureInfo &info, const std::atomic_bool *cancel, DecodeError *) {
                if (path == slow) {
                    reached.release();
                    passes.acquire();
                    firstCancelled = cancel->load();
                    firstWentOn.release();
                }
                return PictureSource::Info(path, info, true, cancel);
            });
        QSignalSpy read(&Dlg(), &CConverterDlg::pictureRead);
        // SelectPicture returns 1 at once while the read still waits at its semaphore. This shows
        // that selection does not wait for the information.
        QCOMPARE(Dlg().SelectPicture(slow), 1);
        QVERIFY(reached.tryAcquire(1, 30000));
        QCOMPARE(InfoLine(Dlg()), QStringLiteral("正在读取..."));
        // The path is taken only when the read answers, so while the read is held the dialog still
        // has none.
        QCOMPARE(Dlg().PicturePath(), QString());
        QVERIFY(Dlg().isVisible());

        const QString other = Path(QStringLiteral("other.png"));
        QVERIFY(QFile::copy(slow, other));
        // Selecting a second picture while the first read is held is the step expected to raise
        // the first read's cancel flag.
        QCOMPARE(Dlg().SelectPicture(other), 1);
        passes.release(); // the first read goes on, cancelled
        QVERIFY(firstWentOn.tryAcquire(1, 30000));
        QVERIFY(firstCancelled.load());
        // Waits for the first answer. WAIT_VERIFY then waits until no read is pending, so a late
        // answer from the first read would reach the spy before its size is counted.
        QVERIFY(read.wait(30000));
        // Only the second read is answered, whichever ends first.
        WAIT_VERIFY(!Dlg().InfoReader()->IsReading(), 30000);
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.constFirst().at(0).toString(), other);
        QCOMPARE(Dlg().PicturePath(), other);
        QCOMPARE(InfoLine(Dlg()), QStringLiteral("大小: 2 * 1, 格式: image/png"));
        // Removes the copy so the shared folder holds only what initTestCase made.
        QFile::remove(other);
    }

    void fileChooser_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void fileChooser()
    {
        QFETCH(bool, confirm);
        QStringList filters;
        QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
        // The answer runs while the file chooser is open, records its filters and mode, then
        // either accepts it by invoking its accept slot or rejects it.
        ModalAnswer<QFileDialog> answer([&](QFileDialog *chooser) {
            filters = chooser->nameFilters();
            fileMode = chooser->fileMode();
            if (confirm) {
                chooser->selectFile(Path(QStringLiteral("pic.png")));
                QMetaObject::invokeMethod(chooser, "accept");
            } else {
                chooser->reject();
            }
        });
        Click(CConverterDlg::IdChoosePicture);
        QVERIFY(answer.Answered());
        // One filter under the old name, the Windows program's eight patterns first, then every
        // format Qt's readers decode here.
        QCOMPARE(filters.size(), qsizetype(1));
        const QString filter = filters.constFirst();
        QVERIFY2(
            filter.startsWith(QStringLiteral("图片文件 (*.bmp *.jpg *.jpeg *.dib *.png *.gif *.tiff *.emf")),
            qPrintable(filter));
        QVERIFY(filter.endsWith(u')'));
        // The patterns are the text after the first '(' with the closing ')' removed, split on
        // spaces; for "X (*.a *.b)" that gives "*.a" and "*.b". Comparing the list's size with the
        // size of a set built from it proves no pattern appears twice.
        const QStringList patterns = filter.mid(filter.indexOf(u'(') + 1).chopped(1).split(u' ');
        QCOMPARE(patterns.size(), QSet<QString>(patterns.begin(), patterns.end()).size());
        for (const QByteArray &format : QImageReader::supportedImageFormats()) {
            QVERIFY2(patterns.contains(QStringLiteral("*.") + QString::fromLatin1(format)),
                     format.constData());
        }
        QCOMPARE(fileMode, QFileDialog::ExistingFile);
        // A confirmed choice starts a read; this waits for it before the path and the information
        // line are checked.
        FinishPictureRead(Dlg());
        QCOMPARE(Dlg().PicturePath(), confirm ? Path(QStringLiteral("pic.png")) : QString());
        QCOMPARE(InfoLine(Dlg()).isEmpty(), !confirm);
    }

    void drop_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("folder");
        // Row values: 0 runs no batch, 1 holds a running batch at the gate, 2 also stops that
        // batch so it is stopping with its worker still present.
        QTest::addColumn<int>("batch"); // 0 idle, 1 running, 2 worker present

        const QString none;
        QTest::newRow("picture") << QStringList{QStringLiteral("pic.png")} << QStringLiteral("pic.png")
                                 << none << 0;
        QTest::newRow("folder") << QStringList{QStringLiteral("folder")} << none << QStringLiteral("folder")
                                << 0;
        QTest::newRow("folder with slash")
            << QStringList{QStringLiteral("folder/")} << none << QStringLiteral("folder") << 0;
        QTest::newRow("several, first taken")
            << QStringList{QStringLiteral("second.png"), QStringLiteral("pic.png")}
            << QStringLiteral("second.png") << none << 0;
        QTest::newRow("several, first not a picture")
            << QStringList{QStringLiteral("notes.txt"), QStringLiteral("pic.png")} << none << none << 0;
        QTest::newRow("not a picture") << QStringList{QStringLiteral("notes.txt")} << none << none << 0;
        QTest::newRow("missing") << QStringList{QStringLiteral("gone.png")} << none << none << 0;
        QTest::newRow("root") << QStringList{QStringLiteral("/")} << none << none << 0;
        QTest::newRow("not local") << QStringList{QStringLiteral("https://example.org/pic.png")} << none
                                   << none << 0;
        QTest::newRow("batch running") << QStringList{QStringLiteral("pic.png")} << none << none << 1;
        QTest::newRow("batch worker present") << QStringList{QStringLiteral("folder")} << none << none << 2;
    }
    void drop()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, picture);
        QFETCH(QString, folder);
        QFETCH(int, batch);

        // "/" becomes the root's file URI, any item with a colon is passed as given (a non-local
        // URL), and every other item becomes a file URI inside the shared folder.
        QStringList uris;
        for (const QString &item : items) {
            if (item == QStringLiteral("/")) {
                uris << QStringLiteral("file:///");
            } else if (item.contains(u':')) {
                uris << item;
            } else {
                uris << Uri(item);
            }
        }
        // A batch held before its first picture: running, or stopping with its worker present.
        EntryGate gate(m_dir.path());
        // The batch reads the shared folder as its source. It asks the gate for its output folder
        // and blocks there, and WaitReached proves the worker is held before the drop is sent.
        if (batch != 0) {
            Dlg().Batch()->SetSourceFolderReader([this] { return m_dir.path(); });
            Dlg().Batch()->SetOutputFolderReader(gate.Reader());
            QVERIFY(Dlg().Batch()->Start(ConversionSettings(Txt, QStringLiteral("0"), 10)));
            QVERIFY(gate.WaitReached());
            if (batch == 2)
                Dlg().Batch()->Stop();
        }
        Drop(Dlg(), uris);
        FinishPictureRead(Dlg());
        // Abandon comes before the gate opens, so the released worker writes nothing. Shutdown
        // then waits up to 30 s for it to end, so no batch thread outlives the row.
        Dlg().Batch()->Abandon(); // writes nothing once let go
        gate.Open();
        QVERIFY(Dlg().Batch()->Shutdown(std::chrono::seconds(30)));

        // A dropped folder sets the source and the output folder alike, and a taken picture leaves
        // both empty. A refused drop changes none of the fields.
        const QString picturePath = picture.isEmpty() ? QString() : Path(picture);
        const QString folderPath = folder.isEmpty() ? QString() : Path(folder);
        QCOMPARE(Dlg().PicturePath(), picturePath);
        QCOMPARE(Edit(Dlg(), CConverterDlg::IdPicturePath)->text(), picturePath);
        QCOMPARE(InfoLine(Dlg()).isEmpty(), picture.isEmpty());
        QCOMPARE(Dlg().GetSourceFolder(), folderPath);
        QCOMPARE(Dlg().GetOutputFolder(), folderPath);
        QCOMPARE(Edit(Dlg(), CConverterDlg::IdSourceFolder)->text(), folderPath);
        QCOMPARE(Edit(Dlg(), CConverterDlg::IdOutputFolder)->text(), folderPath);
    }

    void convertWritesBesideThePicture_data()
    {
        QTest::addColumn<int>("radio");
        QTest::addColumn<QString>("fill");
        QTest::addColumn<QString>("fontSize");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QByteArray>("content");

        // Row expectations: "0" gives a 50% line height and "字" gives 100%. A bare "10" is written
        // as 10px and "12px" is kept as it is. Each pixel becomes one fill character in its own
        // colour.
        QTest::newRow("coloured characters")
            << int(CConverterDlg::IdModeHtml) << QStringLiteral("0") << QStringLiteral("10")
            << QStringLiteral(".html")
            << QByteArray("<font style=\"line-height:50%;font-size:10px;\">\r\n"
                          "<Font Color = \"#000000\">0</Font><Font Color = \"#FFFFFF\">0</Font>\r\n<br>\r\n"
                          "</font>\r\n");
        QTest::newRow("coloured Chinese characters")
            << int(CConverterDlg::IdModeHtml) << QStringLiteral("字") << QStringLiteral("12px")
            << QStringLiteral(".html")
            << QByteArray("<font style=\"line-height:100%;font-size:12px;\">\r\n"
                          "<Font Color = \"#000000\">字</Font><Font Color = \"#FFFFFF\">字</Font>\r\n<br>\r\n"
                          "</font>\r\n");
        // The table row accepts an empty fill; the fill does not appear in the table output, which
        // gives one coloured cell per pixel.
        QTest::newRow("table, empty fill allowed")
            << int(CConverterDlg::IdModeTable) << QString() << QStringLiteral("10") << QStringLiteral(".html")
            << QByteArray(
                   "<table cellspacing=0 border=0>\r\n<tr style=\"height:2px;\">\r\n"
                   "<td bgcolor=\"#000000\"></td><td bgcolor=\"#FFFFFF\"></td>\r\n</tr>\r\n</table>\r\n");
        // In text mode the black pixel becomes '#' and the white one a space, then the row ends
        // with CRLF.
        QTest::newRow("text") << int(CConverterDlg::IdModeTxt) << QStringLiteral("0") << QStringLiteral("10")
                              << QStringLiteral(".txt") << QByteArray("# \r\n");
    }
    void convertWritesBesideThePicture()
    {
        QFETCH(int, radio);
        QFETCH(QString, fill);
        QFETCH(QString, fontSize);
        QFETCH(QString, extension);
        QFETCH(QByteArray, content);

        // The old content is longer than any new output, so a write that only overwrote the start
        // would leave a tail; comparing the whole file rules that out.
        const QString output = Path(QStringLiteral("pic.png") + extension);
        QFile::remove(output);
        {
            // An existing output is replaced without asking.
            QFile old(output);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old output that is longer than the new one, to be replaced whole");
        }
        Drop(Dlg(), {Uri(QStringLiteral("pic.png"))});
        FinishPictureRead(Dlg());
        Edit(Dlg(), CConverterDlg::IdFill)->setText(fill);
        Edit(Dlg(), CConverterDlg::IdFontSize)->setText(fontSize);
        Click(radio);
        Convert();

        QCOMPARE(Dlg().StatusText(), QStringLiteral("pic.png 转换完成!"));
        QCOMPARE(ReadAll(output), content);
        QVERIFY(Dlg().OpenButton()->isVisible());
        // The last output folder is kept with a trailing slash, unlike m_dir.path().
        QCOMPARE(Dlg().GetLastOutputFolder(), m_dir.path() + QStringLiteral("/"));
        QCOMPARE(Dlg().GetLastOutputFile(), output);

        QTest::mouseClick(Dlg().OpenButton(), Qt::LeftButton);
        // The Open button passes the last output file to the launcher as a file: URL, which is the
        // only call recorded.
        QCOMPARE(m_launcher->calls, QStringList{QStringLiteral("file:") + output});
        QVERIFY(QFile::remove(output));
    }

    // Below 2 px a picture is invisible: no command writes a smaller font size, whichever way it
    // is reached, also by its shortcut while the field keeps the focus (and so was never left).
    void fontSizeFloorHoldsForEveryCommand_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("shortcut");
        QTest::addColumn<bool>("batch");
        QTest::addColumn<QByteArray>("style");
        // Each row names the text typed, whether the shortcut is used instead of a click, whether
        // the batch command runs, and the style line the output must start with. Sizes 0 and 1 are
        // raised to 2. The -1 row expects 2147483647, the largest int.
        const QByteArray two("<font style=\"line-height:50%;font-size:2px;\">");
        QTest::newRow("0, Alt+F in the field") << u"0"_s << true << false << two;
        QTest::newRow("1, Alt+F in the field") << u"1"_s << true << false << two;
        QTest::newRow("0, Convert clicked") << u"0"_s << false << false << two;
        QTest::newRow("0, Alt+D in the field") << u"0"_s << true << true << two;
        QTest::newRow("-1 wraps to a large size, never a negative one")
            << u"-1"_s << true << false
            << QByteArray("<font style=\"line-height:50%;font-size:2147483647px;\">");
        QTest::newRow("2 stays") << u"2"_s << true << false << two;
    }
    void fontSizeFloorHoldsForEveryCommand()
    {
        QFETCH(QString, typed);
        QFETCH(bool, shortcut);
        QFETCH(bool, batch);
        QFETCH(QByteArray, style);
        // The batch rows copy the picture into their own source folder and read their output from
        // a separate folder. These temporary folders are removed when the row ends.
        QTemporaryDir src, out;
        QString output = Path(u"pic.png.html"_s);
        if (batch) {
            QVERIFY(QFile::copy(Path(u"pic.png"_s), src.filePath(u"pic.png"_s)));
            Dlg().SetSourceFolder(src.path());
            Dlg().SetOutputFolder(out.path());
            Dlg().UpdateData(false);
            output = out.filePath(u"pic.png.html"_s);
        } else {
            QCOMPARE(SelectPictureAndWait(Dlg(), Path(u"pic.png"_s)), 1);
        }
        QFile::remove(output);
        QLineEdit *size = Edit(Dlg(), CConverterDlg::IdFontSize);
        // Focus is set and waited for because keyClicks and the shortcut go to the field. The
        // command is then triggered while the field still has focus, so any check tied to leaving
        // the field has not yet run.
        size->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), size);
        size->selectAll();
        QTest::keyClicks(size, typed);
        QCOMPARE(size->text(), typed);
        if (!shortcut)
            Click(batch ? CConverterDlg::IdBatch : CConverterDlg::IdConvert);
        else
            QTest::keySequence(size, QKeySequence(batch ? u"Alt+D"_s : u"Alt+F"_s));
        if (batch) {
            QTRY_COMPARE_WITH_TIMEOUT(Dlg().StatusText(), u"批量转换完毕!"_s, 30000);
        } else {
            // A mnemonic clicks its button a moment later.
            QTRY_COMPARE_WITH_TIMEOUT(Dlg().StatusText(), u"pic.png 转换完成!"_s, 30000);
        }
        QVERIFY2(ReadAll(output).startsWith(style), ReadAll(output).left(80).constData());
        // For 0 and 1 the field must end up showing 2, and 2 stays 2. The field's text is not
        // checked for the negative row.
        if (typed.toInt() >= 0)
            QCOMPARE(size->text(), QString::number(std::max(typed.toInt(), 2)));
        if (shortcut)
            QCOMPARE(QApplication::focusWidget(), size); // the field was never left
        QFile::remove(output);
    }

    // A name that is not UTF-8, dropped as a file manager gives it (its bytes percent-encoded), is
    // opened by its bytes; the output's name is the same bytes and the extension, and messages
    // show the byte as U+FFFD.
    void droppedNameThatIsNotUtf8()
    {
        // The name is built from raw bytes; byte 0xE9 on its own is not valid UTF-8. The file is
        // created with POSIX open so the name reaches the file system as those exact bytes.
        const QByteArray folder = QFile::encodeName(m_dir.path()) + '/';
        const QByteArray picture = folder + "caf\xe9.png";
        const QByteArray output = picture + ".txt";
        QByteArray bytes = ReadAll(Path(QStringLiteral("pic.png")));
        QVERIFY(!bytes.isEmpty());
        {
            const int fd = ::open(picture.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
            ::close(fd);
        }
        // The guard unlinks by the same raw bytes, so both the picture and its output are removed
        // even when a check fails first.
        const auto cleanup = qScopeGuard([&] {
            ::unlink(picture.constData());
            ::unlink(output.constData());
        });
        // The folder part is percent-encoded by QUrl and the name is appended already escaped, so
        // the dialog receives %E9 exactly as a file manager sends it.
        Drop(Dlg(), {QString::fromLatin1(QUrl::fromLocalFile(m_dir.path()).toEncoded()) + u"/caf%E9.png"_s});
        FinishPictureRead(Dlg());
        // FileName::Decode of the picture's bytes is the path the dialog should hold; the status
        // text below shows the byte as U+FFFD.
        QCOMPARE(Dlg().PicturePath(), FileName::Decode(picture));
        QCOMPARE(InfoLine(Dlg()), QStringLiteral("大小: 2 * 1, 格式: image/png"));
        Click(CConverterDlg::IdModeTxt);
        Convert();
        QCOMPARE(Dlg().StatusText(), QStringLiteral("caf\ufffd.png 转换完成!"));
        // access is given the raw output bytes, so success proves the output's name is the
        // picture's bytes followed by ".txt".
        QCOMPARE(::access(output.constData(), F_OK), 0);
    }

    // A 200 x 120 picture with an output width: that many elements per row, the rows in proportion
    // with the mode's cell aspect (text characters are twice as tall as wide), never more than
    // the picture has. 0 is refused and nothing is written.
    void outputWidthSizesTheConversion_data()
    {
        // Worked rows, rows counted from the picture's 200 x 120. Text mode: width 100 gives 120 *
        // 100 / 200 / 2 = 30 rows; width 1000 is held to 200 columns, giving 120 / 2 = 60 rows.
        // Table mode: width 100 gives 60 rows with no halving. Width 1 gives 1 x 1 in both modes.
        // An empty width keeps 200 x 120.
        QTest::addColumn<int>("radio");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QSize>("shape"); // invalid: refused

        QTest::newRow("text, empty: one per pixel")
            << int(CConverterDlg::IdModeTxt) << QString() << QSize(200, 120);
        QTest::newRow("text, 1") << int(CConverterDlg::IdModeTxt) << QStringLiteral("1") << QSize(1, 1);
        QTest::newRow("text, 100") << int(CConverterDlg::IdModeTxt) << QStringLiteral("100")
                                   << QSize(100, 30);
        QTest::newRow("text, wider than the picture")
            << int(CConverterDlg::IdModeTxt) << QStringLiteral("1000") << QSize(200, 60);
        QTest::newRow("text, 0") << int(CConverterDlg::IdModeTxt) << QStringLiteral("0") << QSize();
        QTest::newRow("table, empty: one per pixel")
            << int(CConverterDlg::IdModeTable) << QString() << QSize(200, 120);
        QTest::newRow("table, 1") << int(CConverterDlg::IdModeTable) << QStringLiteral("1") << QSize(1, 1);
        QTest::newRow("table, 100") << int(CConverterDlg::IdModeTable) << QStringLiteral("100")
                                    << QSize(100, 60);
        QTest::newRow("table, wider than the picture")
            << int(CConverterDlg::IdModeTable) << QStringLiteral("1000") << QSize(200, 120);
        // "00000" is refused like "0": the width counts as zero by its value, whatever its text.
        QTest::newRow("table, 00000")
            << int(CConverterDlg::IdModeTable) << QStringLiteral("00000") << QSize();
    }
    void outputWidthSizesTheConversion()
    {
        QFETCH(int, radio);
        QFETCH(QString, width);
        QFETCH(QSize, shape);

        // The picture is saved again for every row, so each row starts from the same 200 x 120
        // file.
        const QString picture = Path(QStringLiteral("wide.png"));
        QVERIFY(TestFiles::SavePicture(picture, 200, 120));
        const QString output =
            picture + (radio == CConverterDlg::IdModeTxt ? QStringLiteral(".txt") : QStringLiteral(".html"));
        QFile::remove(output);
        QCOMPARE(SelectPictureAndWait(Dlg(), picture), 1);
        Click(radio);
        Edit(Dlg(), CConverterDlg::IdOutputWidth)->setText(width);
        Convert();

        if (shape.isValid()) {
            QCOMPARE(Dlg().StatusText(), QStringLiteral("wide.png 转换完成!"));
            QCOMPARE(TestFiles::OutputShape(ReadAll(output)), shape);
            QVERIFY(QFile::remove(output));
        } else {
            QCOMPARE(Dlg().StatusText(), QStringLiteral("输出宽度必须大于0!"));
            QVERIFY(!QFile::exists(output));
            QVERIFY(!Dlg().OpenButton()->isVisible());
        }
        // The information line tells the picture's own size.
        QCOMPARE(InfoLine(Dlg()), QStringLiteral("大小: 200 * 120, 格式: image/png"));
        // After a refusal the width field keeps exactly what was typed, just as after a success.
        QCOMPARE(Edit(Dlg(), CConverterDlg::IdOutputWidth)->text(), width);
    }

    // Convert keeps an animation's first frame unless every frame is asked for.
    void allFramesOnRequest()
    {
        // Each frame is 2 x 1 with both pixels using one palette index. The first frame uses index
        // 1 and the second index 2, which are the palette's red and white entries.
        GifFiles::Frame red;
        red.width = 2;
        red.height = 1;
        red.indexes = {1, 1};
        red.delay = 10;
        GifFiles::Frame white = red;
        white.indexes = {2, 2};
        const GifFiles::Picture animation{2, 1, {{0, 0, 0}, {255, 0, 0}, {255, 255, 255}, {0, 0, 255}},
                                          0, 0, {red, white}};
        const QString picture = Path(QStringLiteral("anim.gif"));
        QFile file(picture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(GifFiles::Make(animation)) > 0);
        file.close();
        const QString output = picture + QStringLiteral(".txt");
        QCOMPARE(SelectPictureAndWait(Dlg(), picture), 1);
        Click(CConverterDlg::IdModeTxt);
        Convert();
        // With the checkbox off only the first frame is written, its two pixels giving "XX".
        QCOMPARE(ReadAll(output), QByteArray("XX\r\n"));
        auto *allFrames = qobject_cast<QCheckBox *>(Dlg().GetDlgItem(CConverterDlg::IdAllFrames));
        QVERIFY(allFrames && allFrames->isEnabled() && !allFrames->isChecked());
        Click(CConverterDlg::IdAllFrames);
        QVERIFY(allFrames->isChecked());
        Convert();
        // With every frame asked for, each frame's rows are followed by a line holding a form
        // feed. The first frame gives "XX" and the second gives two spaces.
        QCOMPARE(ReadAll(output), QByteArray("XX\r\n\f\r\n  \r\n\f\r\n"));
        QVERIFY(QFile::remove(output));
    }

    // A few hundred bytes that declare 65500 x 65500 pixels fail at once instead of decoding until
    // memory runs out; an earlier output stays.
    void pictureBombFails()
    {
        // The file is copied from the test data folder. Selection still succeeds (1), so the
        // failure happens during conversion, and the earlier .html output must keep its bytes.
        const QString name = QStringLiteral("claims-65500.jpg");
        QVERIFY(QFile::copy(QStringLiteral(TAVOLINE_TEST_DATA "/") + name, Path(name)));
        QFile old(Path(name + QStringLiteral(".html")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("earlier output");
        old.close();
        QCOMPARE(SelectPictureAndWait(Dlg(), Path(name)), 1);
        Convert();
        QCOMPARE(Dlg().StatusText(), name + QStringLiteral(" 转换失败!"));
        QCOMPARE(ReadAll(Path(name + QStringLiteral(".html"))), QByteArray("earlier output"));
        QVERIFY(QFile::remove(Path(name + QStringLiteral(".html"))));
        QVERIFY(QFile::remove(Path(name)));
    }

    void convertRefusals_data()
    {
        QTest::addColumn<bool>("picture");
        QTest::addColumn<QString>("fill");
        QTest::addColumn<QString>("status");

        QTest::newRow("no picture") << false << QStringLiteral("0") << QStringLiteral("请先选择图片!");
        QTest::newRow("empty fill") << true << QString() << QStringLiteral("填充字符不能为空!");
    }
    void convertRefusals()
    {
        QFETCH(bool, picture);
        QFETCH(QString, fill);
        QFETCH(QString, status);

        // The listing is taken before anything is selected or converted, so an equal listing
        // afterwards proves no file was written.
        const QStringList before = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        if (picture) {
            QCOMPARE(SelectPictureAndWait(Dlg(), Path(QStringLiteral("pic.png"))), 1);
        }
        Edit(Dlg(), CConverterDlg::IdFill)->setText(fill);
        // These two calls mimic an earlier successful conversion, so the test can show that a
        // refusal keeps the Open button and the last output.
        Dlg().SetLastOutput(QStringLiteral("/tmp/"), QStringLiteral("/tmp/earlier.html"));
        Dlg().SetOpenButtonVisible(true);
        Convert();

        QCOMPARE(Dlg().StatusText(), status);
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        // Refused before anything started: the earlier output stays reachable.
        QVERIFY(Dlg().OpenButton()->isVisible());
        QCOMPARE(Dlg().GetLastOutputFile(), QStringLiteral("/tmp/earlier.html"));
    }

    void convertFailures_data()
    {
        QTest::addColumn<bool>("removeFolder");
        QTest::newRow("output name taken by a folder") << false;
        QTest::newRow("picture's folder gone") << true;
    }
    void convertFailures()
    {
        QFETCH(bool, removeFolder);

        // A folder of its own, so removing it or adding a folder inside it leaves the shared
        // folder untouched.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString picture = dir.filePath(QStringLiteral("pic.png"));
        QVERIFY(QFile::copy(Path(QStringLiteral("pic.png")), picture));
        QCOMPARE(SelectPictureAndWait(Dlg(), picture), 1);

        // A first conversion succeeds and leaves an output behind the Open button.
        Click(CConverterDlg::IdModeTxt);
        Convert();
        QCOMPARE(Dlg().StatusText(), QStringLiteral("pic.png 转换完成!"));
        QVERIFY(Dlg().OpenButton()->isVisible());

        if (removeFolder) {
            // Removing the folder also removes the picture, so the second conversion finds no file
            // to read.
            QVERIFY(dir.remove());
        } else {
            // A folder with the HTML output's name stops the HTML output from being written while
            // the earlier text output stays.
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("pic.png.html")));
        }
        Click(CConverterDlg::IdModeHtml);
        Convert();
        QCOMPARE(Dlg().StatusText(), QStringLiteral("pic.png 转换失败!"));
        // Unlike a refusal, a failed conversion hides Open and clears the last output folder and
        // file.
        QVERIFY(!Dlg().OpenButton()->isVisible());
        QCOMPARE(Dlg().GetLastOutputFolder(), QString());
        QCOMPARE(Dlg().GetLastOutputFile(), QString());
        if (!removeFolder) {
            QVERIFY(QFileInfo(dir.filePath(QStringLiteral("pic.png.html"))).isDir());
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
                     (QStringList{QStringLiteral("pic.png"), QStringLiteral("pic.png.txt")}));
        }
    }

    // The status text stays as it is; why the conversion failed is the status bar's tooltip and
    // accessible description, in the words of the failure's kind, until the next text.
    void failureReasonIsTheTooltip_data()
    {
        // "cut" is a marker, not content: after selection it is replaced by the picture's first
        // half, for example 600 of 1200 bytes. Any other non-empty value is written over the
        // picture.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // what the picture becomes once chosen; empty: kept
        QTest::addColumn<bool>("outputTaken"); // a folder has the output's name
        QTest::addColumn<QString>("reason");
        QTest::newRow("not a picture")
            << u"pic.png"_s << QByteArray("not a picture\n") << false << u"不是图片"_s;
        QTest::newRow("damaged") << u"pic.png"_s << QByteArray("cut") << false << u"图片已损坏"_s;
        QTest::newRow("too many pixels") << u"claims-65500.png"_s << QByteArray() << false << u"像素太多"_s;
        QTest::newRow("output not writable") << u"pic.png"_s << QByteArray() << true << u"无法写入输出文件"_s;
    }
    void failureReasonIsTheTooltip()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, outputTaken);
        QFETCH(QString, reason);

        QTemporaryDir dir;
        const QString picture = dir.filePath(name);
        if (name == u"pic.png") {
            QVERIFY(TestFiles::SavePicture(picture, 40, 30));
        } else {
            QVERIFY(QFile::copy(QStringLiteral(TAVOLINE_TEST_DATA "/") + name, picture));
        }
        // The picture is selected while still whole, so its information is read; only afterwards
        // are its bytes changed, so the failure is met by Convert.
        QCOMPARE(SelectPictureAndWait(Dlg(), picture), 1);
        if (bytes == "cut") {
            const QByteArray whole = ReadAll(picture);
            bytes = whole.left(whole.size() / 2);
        }
        if (!bytes.isEmpty())
            QVERIFY(TestFiles::WriteAll(picture, bytes));
        if (outputTaken)
            QVERIFY(QDir(dir.path()).mkdir(name + u".txt"_s));
        Click(CConverterDlg::IdModeTxt);
        Convert();
        QCOMPARE(Dlg().StatusText(), name + u" 转换失败!"_s);
        QCOMPARE(Dlg().StatusBar()->Reason(), reason);
        QCOMPARE(Dlg().StatusBar()->toolTip(), reason);
        QCOMPARE(Dlg().StatusBar()->accessibleDescription(), reason);

        // The next text has no reason behind it.
        Click(CConverterDlg::IdModeHtml);
        Edit(Dlg(), CConverterDlg::IdFill)->clear();
        Convert();
        QCOMPARE(Dlg().StatusText(), u"填充字符不能为空!"_s);
        QCOMPARE(Dlg().StatusBar()->Reason(), QString());
        QCOMPARE(Dlg().StatusBar()->accessibleDescription(), QString());
    }

    void chooseSourceFolder()
    {
        // The drop sets the first folder as source and output, so the chooser opens on it.
        // Choosing another source then sets the output to match.
        const QString first = Path(QStringLiteral("folder"));
        const QString chosen = Path(QStringLiteral("other"));
        Drop(Dlg(), {Uri(QStringLiteral("folder"))});

        ChooserSeen seen;
        // Set to true first, so the later check that it is false proves Inspect read a disabled
        // edit.
        seen.editable = true;
        ModalAnswer<CFolderDialog> answer([&](CFolderDialog *chooser) {
            // A failing QVERIFY or QTRY inside this lambda returns from the lambda only. The
            // reject that follows then closes a chooser still open, so the Click below does not
            // wait forever.
            const auto run = [&] {
                QLineEdit *edit = Inspect(chooser, seen);
                QVERIFY(edit);
                // Opens on the current source folder.
                QTRY_COMPARE(edit->text(), first);
                // The tree is found by its object name. Setting its current index to the chosen
                // folder is expected to write that path into the edit.
                auto *tree = chooser->findChild<QTreeView *>(QStringLiteral("14145"));
                QVERIFY(tree);
                auto *model = qobject_cast<QFileSystemModel *>(tree->model());
                QVERIFY(model);
                tree->setCurrentIndex(model->index(chosen));
                QTRY_COMPARE(edit->text(), chosen);
                // The button with this object name is clicked to confirm the choice shown in the
                // edit.
                chooser->findChild<QPushButton *>(QStringLiteral("1"))->click();
            };
            run();
            if (chooser->isVisible()) {
                chooser->reject();
            }
        });
        Click(CConverterDlg::IdChooseSource);
        QVERIFY(answer.Answered());
        QCOMPARE(seen.caption, QStringLiteral("路径选择"));
        QCOMPARE(seen.prompt, QStringLiteral("请选择待转换的目录"));
        QVERIFY(!seen.editable);
        QCOMPARE(Dlg().GetSourceFolder(), chosen);
        QCOMPARE(Dlg().GetOutputFolder(), chosen);
        QCOMPARE(Edit(Dlg(), CConverterDlg::IdSourceFolder)->text(), chosen);
        QCOMPARE(Edit(Dlg(), CConverterDlg::IdOutputFolder)->text(), chosen);
    }

    void chooseOutputFolder_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void chooseOutputFolder()
    {
        QFETCH(bool, confirm);
        const QString source = Path(QStringLiteral("folder"));
        // Typed into the output chooser's edit, which this chooser leaves enabled; the folder
        // exists from initTestCase.
        const QString typed = Path(QStringLiteral("third"));
        Drop(Dlg(), {Uri(QStringLiteral("folder"))});

        ChooserSeen seen;
        QString initial;
        ModalAnswer<CFolderDialog> answer([&](CFolderDialog *chooser) {
            const auto run = [&] {
                QLineEdit *edit = Inspect(chooser, seen);
                QVERIFY(edit);
                QTRY_COMPARE(edit->text(), source);
                // Kept outside the lambda so the starting text can be compared after the modal
                // dialog has closed.
                initial = edit->text();
                if (confirm) {
                    edit->setText(typed);
                    chooser->findChild<QPushButton *>(QStringLiteral("1"))->click();
                }
            };
            run();
            if (chooser->isVisible()) {
                chooser->reject();
            }
        });
        Click(CConverterDlg::IdChooseOutput);
        QVERIFY(answer.Answered());
        QCOMPARE(seen.caption, QStringLiteral("路径选择"));
        QCOMPARE(seen.prompt, QStringLiteral("请选择输出目录"));
        QVERIFY(seen.editable);
        QCOMPARE(initial, source);
        QCOMPARE(Dlg().GetSourceFolder(), source);
        // A cancelled chooser leaves the output folder as the drop set it, and the source folder
        // never changes here.
        QCOMPARE(Dlg().GetOutputFolder(), confirm ? typed : source);
        QCOMPARE(Edit(Dlg(), CConverterDlg::IdOutputFolder)->text(), confirm ? typed : source);
    }
};

// QTEST_MAIN builds a full application object because this test shows widgets and dialogs.
QTEST_MAIN(TestSinglePicture)
#include "tst_SinglePicture.moc"
