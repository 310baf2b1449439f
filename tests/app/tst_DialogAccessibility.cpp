// Works the main dialog the way assistive technology does: through the accessibility interfaces
// only, finding controls by accessible name and role, editing text and pressing buttons by action.
#include "CConverterDlg.h"
#include "ModalAnswer.h"
#include "RecordingLauncher.h"
#include "SinglePictureCommand.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleInterface>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Walks the tree depth first, listing each child before its own descendants, so the result follows
// the window's order. Children that come back null are skipped along with everything under them.
QList<QAccessibleInterface *> Descendants(QAccessibleInterface *root)
{
    QList<QAccessibleInterface *> all;
    for (int i = 0; i < root->childCount(); ++i) {
        if (QAccessibleInterface *child = root->child(i)) {
            all << child << Descendants(child);
        }
    }
    return all;
}

// Every object under root with that name and role, in the window's order.
QList<QAccessibleInterface *> Find(QAccessibleInterface *root, const QString &name, QAccessible::Role role)
{
    QList<QAccessibleInterface *> found;
    for (QAccessibleInterface *item : Descendants(root)) {
        if (item->role() == role && item->text(QAccessible::Name) == name) {
            found << item;
        }
    }
    return found;
}

// Gives null both when nothing matches and when more than one object matches. A repeated label
// therefore fails the caller's check instead of silently picking one.
QAccessibleInterface *FindOne(QAccessibleInterface *root, const QString &name, QAccessible::Role role)
{
    const QList<QAccessibleInterface *> found = Find(root, name, role);
    return found.size() == 1 ? found.constFirst() : nullptr;
}

// Push buttons offer "press", radio buttons "toggle".
bool Press(QAccessibleInterface *item)
{
    // A null item gives false here, so QVERIFY(Press(...)) also catches a control that was never
    // found.
    QAccessibleActionInterface *actions = item ? item->actionInterface() : nullptr;
    if (!actions) {
        return false;
    }
    // Press is tried before toggle, and only the first action the item offers is performed.
    for (const QString &action :
         {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction()}) {
        if (actions->actionNames().contains(action)) {
            actions->doAction(action);
            return true;
        }
    }
    return false;
}

// Replaces the whole text of an editable field.
bool SetFieldText(QAccessibleInterface *field, const QString &text)
{
    QAccessibleEditableTextInterface *editable = field ? field->editableTextInterface() : nullptr;
    if (!editable || !field->textInterface()) {
        return false;
    }
    // The range 0 to the character count covers the whole text. On an empty field it is 0 to 0 and
    // acts as a plain insert.
    editable->replaceText(0, field->textInterface()->characterCount(), text);
    return true;
}

QString FieldText(QAccessibleInterface *field)
{
    // Value holds an editable field's content, while Name holds its label. The field must not be
    // null.
    return field->text(QAccessible::Value);
}
} // namespace

class TestDialogAccessibility : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a label, how many editable fields carry it, and whether they are read-only.
    // Only the picture and source folder label is shared, by two fields.
    void fieldsCarryTheirLabels_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("picture and source folder") << QStringLiteral("图片路径:") << 2 << true;
        QTest::newRow("fill") << QStringLiteral("填充字符") << 1 << false;
        QTest::newRow("font size") << QStringLiteral("字体大小") << 1 << false;
        QTest::newRow("output folder") << QStringLiteral("批量转换时输出到文件夹:") << 1 << true;
    }
    void fieldsCarryTheirLabels()
    {
        QFETCH(QString, name);
        QFETCH(int, count);
        QFETCH(bool, readOnly);

        CConverterDlg dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&dlg);
        QVERIFY(window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Tavoline (Build Sep 18 2008)"));

        // Matching by accessible name checks that each field really carries its label, not just
        // that the field exists.
        const QList<QAccessibleInterface *> fields = Find(window, name, QAccessible::EditableText);
        QCOMPARE(fields.size(), count);
        for (QAccessibleInterface *field : fields) {
            QCOMPARE(field->state().readOnly, readOnly);
            QVERIFY(field->state().focusable);
        }
        // The descriptions are compared in window order, so the single-file group's field must
        // come before the multi-file group's field.
        if (count == 2) {
            // Same label, told apart by the group they are in.
            QCOMPARE(fields[0]->text(QAccessible::Description), QStringLiteral("转换单个文件"));
            QCOMPARE(fields[1]->text(QAccessible::Description), QStringLiteral("转换多个文件"));
        }
    }

    void convertThroughTheAccessibilityInterface()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString picture = dir.filePath(QStringLiteral("pic.png"));
        // A 2 by 1 picture with one black pixel and one white pixel. The size line later expects
        // "2 * 1", and the black pixel becomes colour #000000 in the HTML.
        QImage image(2, 1, QImage::Format_RGB32);
        image.fill(Qt::white);
        image.setPixel(0, 0, qRgb(0, 0, 0));
        QVERIFY(image.save(picture));

        CConverterDlg dlg;
        auto launcher = std::make_unique<RecordingLauncher>();
        // The raw pointer is taken before ownership moves into the dialog, so the recorded calls
        // can still be read. It stays usable while dlg lives.
        RecordingLauncher *calls = launcher.get();
        dlg.SetFileManagerLauncher(std::move(launcher));
        dlg.show();
        dlg.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&dlg);

        // "..." of the single-picture group opens the file chooser.
        QAccessibleInterface *choose = nullptr;
        // There is no break, so the last matching button wins. If none matches, choose stays null
        // and the Press check fails.
        for (QAccessibleInterface *button : Find(window, QStringLiteral("..."), QAccessible::Button)) {
            if (button->text(QAccessible::Description).startsWith(QStringLiteral("转换单个文件"))) {
                choose = button;
            }
        }
        // The answer is prepared before the press, because the press is what brings up the
        // chooser. It picks the picture and accepts the dialog.
        ModalAnswer<QFileDialog> chooser([&](QFileDialog *files) {
            files->selectFile(picture);
            QMetaObject::invokeMethod(files, "accept");
        });
        QVERIFY(Press(choose));
        // A pressed button clicks a moment later, as a mouse click would.
        QTRY_VERIFY(chooser.Answered());
        // The picture's information is read on a worker; the line shows it when it comes.
        QTRY_VERIFY(FindOne(window, QStringLiteral("大小: 2 * 1, 格式: image/png"), QAccessible::StaticText));
        // constFirst needs at least one match. The first field in window order is the
        // single-picture one, as the label test checks.
        QCOMPARE(FieldText(Find(window, QStringLiteral("图片路径:"), QAccessible::EditableText).constFirst()),
                 picture);
        // Checked again after the path, to confirm the information line is still there.
        QVERIFY(FindOne(window, QStringLiteral("大小: 2 * 1, 格式: image/png"), QAccessible::StaticText));

        // The text mode disables fill and font size; the coloured-character mode enables them again.
        QAccessibleInterface *fill = FindOne(window, QStringLiteral("填充字符"), QAccessible::EditableText);
        QAccessibleInterface *fontSize =
            FindOne(window, QStringLiteral("字体大小"), QAccessible::EditableText);
        // Both labels must be unique; otherwise FindOne gives null.
        QVERIFY(fill && fontSize);
        QAccessibleInterface *txt = FindOne(window, QStringLiteral("生成TXT"), QAccessible::RadioButton);
        QAccessibleInterface *html = FindOne(window, QStringLiteral("生成HTML"), QAccessible::RadioButton);
        QVERIFY(Press(txt));
        // QTRY because the toggle, like the press, takes effect a moment later.
        QTRY_VERIFY(txt->state().checked);
        QTRY_VERIFY(fill->state().disabled);
        QVERIFY(fontSize->state().disabled);
        QVERIFY(Press(html));
        QTRY_VERIFY(!fill->state().disabled);
        QVERIFY(!fontSize->state().disabled);

        // A font size that is no number is refused; the box is answered through its own interface.
        QVERIFY(SetFieldText(fontSize, QStringLiteral("abc")));
        QString refusal;
        // The last non-empty static text of the box is kept as the refusal. If the box has no
        // single OK button it is rejected directly, so the test never waits on an open box.
        ModalAnswer<QMessageBox> box([&](QMessageBox *message) {
            QAccessibleInterface *boxWindow = QAccessible::queryAccessibleInterface(message);
            for (QAccessibleInterface *item : Descendants(boxWindow)) {
                if (item->role() == QAccessible::StaticText && !item->text(QAccessible::Name).isEmpty()) {
                    refusal = item->text(QAccessible::Name);
                }
            }
            if (!Press(FindOne(boxWindow, QStringLiteral("OK"), QAccessible::Button))) {
                message->reject();
            }
        });
        QAccessibleInterface *convert = FindOne(window, QStringLiteral("转换(F)"), QAccessible::Button);
        QVERIFY(Press(convert));
        QTRY_VERIFY(box.Answered());
        QCOMPARE(refusal, QStringLiteral("Please enter a positive integer."));
        // The command carried on with the members as loaded.
        QTRY_VERIFY(dlg.Conversion()->IsIdle());
        // The remove only succeeds if the refused run still wrote an HTML file. Removing it also
        // makes sure the output read later comes from the second run.
        QVERIFY(QFile::remove(picture + QStringLiteral(".html")));
        // Clearing the status stops the later search for the completion line from matching text
        // left by the first run.
        dlg.SetStatusText(QString());

        QVERIFY(SetFieldText(fontSize, QStringLiteral("14")));
        QVERIFY(SetFieldText(fill, QStringLiteral("中")));
        QCOMPARE(FieldText(fill), QStringLiteral("中"));
        // Both fields are set before converting, so the new size and fill character reach this
        // run.
        QVERIFY(Press(convert));
        QTRY_VERIFY(FindOne(window, QStringLiteral("pic.png 转换完成!"), QAccessible::StaticText));
        QFile output(picture + QStringLiteral(".html"));
        QVERIFY(output.open(QIODevice::ReadOnly));
        const QByteArray content = output.readAll();
        // The size 14 entered above shows up as font-size:14px.
        QVERIFY(content.startsWith("<font style=\"line-height:100%;font-size:14px;\">"));
        // The black pixel is written as the fill character in colour #000000.
        QVERIFY(content.contains("<Font Color = \"#000000\">中</Font>"));

        QAccessibleInterface *open = FindOne(window, QStringLiteral("打开"), QAccessible::Button);
        QVERIFY(open);
        // After a completed conversion the open button must be visible, not merely present in the
        // tree.
        QVERIFY(!open->state().invisible);
        QVERIFY(Press(open));
        // Comparing the whole list checks that exactly one launch happened, with the output path
        // prefixed by "file:".
        QTRY_COMPARE(calls->calls, QStringList{QStringLiteral("file:") + output.fileName()});
    }
};

// Creates the application object and runs each private slot as a test.
QTEST_MAIN(TestDialogAccessibility)
#include "tst_DialogAccessibility.moc"
