/*
 * Drives CFolderDialog through Qt Test and checks its initial selection, the sync from tree to
 * edit, when Ok is enabled, and the message boxes raised when Ok is clicked. Each slot builds its
 * own chooser and finds the controls through Control, which matches a numeric object name and a
 * "controlId" property. initTestCase builds a scratch tree and points HOME and the current
 * directory into it, so the folders the dialog falls back to are known; cleanupTestCase restores
 * both. A MessageBoxAnswerer is created before the click that raises a box, holding the answers to
 * give, and its seen() list records each box shown. Modal runs go through RunModal, which queues
 * the steps before DoModal blocks.
 */
#include "CFolderDialog.h"
#include "MessageBoxAnswerer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

const QString Caption = u"路径选择"_s;
const QString Prompt = u"请选择输出目录"_s;

// Finds the child whose object name is the id in decimal, then also requires its "controlId"
// property to equal the id. Both a missing widget and a mismatched property give nullptr;
// controls() verifies every lookup, but the other slots dereference the result directly.
template <typename T> T *Control(const QWidget &dialog, int id)
{
    T *widget = dialog.findChild<T *>(QString::number(id));
    if (widget && widget->property("controlId").toInt() != id)
        return nullptr;
    return widget;
}

QLineEdit *Edit(const QWidget &d)
{
    return Control<QLineEdit>(d, CFolderDialog::IdEdit);
}
QTreeView *Tree(const QWidget &d)
{
    return Control<QTreeView>(d, CFolderDialog::IdTree);
}
QPushButton *Ok(const QWidget &d)
{
    return Control<QPushButton>(d, CFolderDialog::IdOk);
}
QPushButton *Cancel(const QWidget &d)
{
    return Control<QPushButton>(d, CFolderDialog::IdCancel);
}
QFileSystemModel *Model(const QWidget &d)
{
    // Calls Tree(d) without a check, so the tree must exist; qobject_cast gives nullptr if the
    // tree's model is not a QFileSystemModel.
    return qobject_cast<QFileSystemModel *>(Tree(d)->model());
}

// Runs the chooser modally while `steps` drive it; a chooser the steps leave open is cancelled.
int RunModal(CFolderDialog &dialog, const std::function<void()> &steps)
{
    // A zero-delay timer fires only once an event loop runs, which is the loop inside DoModal, so
    // the steps see the dialog already shown. The dialog is the timer's context object, so the
    // lambda does not run if the dialog is gone. A dialog the steps leave visible is rejected, so
    // DoModal returns instead of blocking the test forever.
    QTimer::singleShot(0, &dialog, [&] {
        steps();
        if (dialog.isVisible())
            dialog.reject();
    });
    // The tests compare this return value: 1 after an accepted Ok, and -1 after Cancel or after
    // the reject above.
    return dialog.DoModal();
}

void TypePath(QLineEdit *edit, const QString &path)
{
    // Clears the edit first, so the typed path replaces the prefilled initial path instead of
    // being appended to it.
    edit->clear();
    QTest::keyClicks(edit, path);
}

} // namespace

class TestCFolderDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void controls();
    void initialSelection_data();
    void initialSelection();
    void treeSelectionFillsEdit_data();
    void treeSelectionFillsEdit();
    void typingDrivesOk();
    void okVetoedOnInvalidPath();
    void questionYesCreatesAndCloses();
    void questionNoKeepsOpen();
    void cancel();
    void nonEditableValidatesSelection_data();
    void nonEditableValidatesSelection();

private:
    QString Path(const QString &name) const { return m_dir.filePath(name); }

    // Shared by all slots: the folders are made once in initTestCase, and the folders created in
    // questionYesCreatesAndCloses stay there for the later slots.
    QTemporaryDir m_dir;
    QString m_oldCurrent;
    QByteArray m_oldHome;
};

void TestCFolderDialog::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QDir dir(m_dir.path());
    // mkdir does not create parents, so "home" has to come before "home/photos" in this list.
    // "bad?name" is a real folder for nonEditableValidatesSelection, and "photos" gives home a
    // child.
    for (const QString &name :
         {u"current"_s, u"alpha"_s, u"beta"_s, u"bad?name"_s, u"home"_s, u"home/photos"_s})
        QVERIFY(dir.mkdir(name));
    m_oldCurrent = QDir::currentPath();
    m_oldHome = qgetenv("HOME");
    // With HOME and the current directory inside the scratch tree, the fallback rows of
    // initialSelection can expect Path("current") and Path("home").
    qputenv("HOME", QFile::encodeName(Path(u"home"_s)));
    QVERIFY(QDir::setCurrent(Path(u"current"_s)));
}

void TestCFolderDialog::cleanupTestCase()
{
    QDir::setCurrent(m_oldCurrent);
    qputenv("HOME", m_oldHome);
}

void TestCFolderDialog::controls()
{
    CFolderDialog dialog(Caption, Prompt, Path(u"alpha"_s), true, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLineEdit *edit = Edit(dialog);
    QTreeView *tree = Tree(dialog);
    auto *status = Control<QLabel>(dialog, CFolderDialog::IdStatus);
    QVERIFY(edit && tree && status && Ok(dialog) && Cancel(dialog) && Model(dialog));
    QCOMPARE(dialog.windowTitle(), Caption);
    QVERIFY(status->isHidden());
    QCOMPARE(edit->accessibleName(), Prompt);
    QVERIFY(!tree->accessibleName().isEmpty());
    // The edit must sit above the tree in the layout.
    QVERIFY(edit->geometry().bottom() < tree->geometry().top());
    // Only folders are listed.
    QVERIFY(Model(dialog)->filter().testFlag(QDir::Dirs));
    QVERIFY(!Model(dialog)->filter().testFlag(QDir::Files));
}

void TestCFolderDialog::initialSelection_data()
{
    QTest::addColumn<bool>("given");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QString>("expected");

    // Rows where given is false pass std::nullopt and fall back to the current directory. A given
    // but empty string falls back to HOME instead. The editable flag changes only whether the edit
    // is enabled, not which folder is chosen.
    QTest::newRow("none given") << false << QString() << true << Path(u"current"_s);
    QTest::newRow("none given, not editable") << false << QString() << false << Path(u"current"_s);
    QTest::newRow("given") << true << Path(u"alpha"_s) << true << Path(u"alpha"_s);
    QTest::newRow("given, not editable") << true << Path(u"alpha"_s) << false << Path(u"alpha"_s);
    QTest::newRow("root") << true << u"/"_s << true << u"/"_s;
    QTest::newRow("empty text: home") << true << QString() << true << Path(u"home"_s);
    QTest::newRow("empty text: home, not editable") << true << QString() << false << Path(u"home"_s);
}

void TestCFolderDialog::initialSelection()
{
    QFETCH(bool, given);
    QFETCH(QString, initial);
    QFETCH(bool, editable);
    QFETCH(QString, expected);

    // Distinguishes "no initial folder" (nullopt) from "an empty initial folder" (an optional
    // holding an empty string); the two select different folders.
    CFolderDialog dialog(Caption, Prompt, given ? std::optional<QString>(initial) : std::nullopt, editable,
                         nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLineEdit *edit = Edit(dialog);
    QTreeView *tree = Tree(dialog);
    QCOMPARE(edit->isEnabled(), editable);

    // QTRY because QFileSystemModel lists folders asynchronously, so the edit can fill some time
    // after show.
    QTRY_COMPARE(edit->text(), expected);
    QVERIFY(Ok(dialog)->isEnabled());
    const QModelIndex current = tree->currentIndex();
    QCOMPARE(Model(dialog)->filePath(current), expected);
    QVERIFY(tree->selectionModel()->isSelected(current));
    // Unfolded, with "/" at the top of the tree.
    QVERIFY(tree->isExpanded(current));
    // The root index of the view holds exactly one row, "/", so the whole file system hangs below
    // it.
    QCOMPARE(Model(dialog)->rowCount(tree->rootIndex()), 1);
    QCOMPARE(Model(dialog)->filePath(Model(dialog)->index(0, 0, tree->rootIndex())), u"/"_s);
    // Scrolled into view: every level above it is open and its row lies within the viewport's height, also
    // after the listings above it have come in and been sorted.
    for (QModelIndex parent = current.parent(); parent.isValid(); parent = parent.parent())
        QVERIFY(tree->isExpanded(parent));
    // The current row counts as in view when its rectangle is valid and lies entirely inside the
    // viewport's height.
    const auto rowInView = [tree] {
        const QRect row = tree->visualRect(tree->currentIndex());
        return row.isValid() && row.top() >= 0 && row.bottom() < tree->viewport()->height();
    };
    QTRY_VERIFY(rowInView());
    // listed is the parent folder of expected; for example Path("alpha") gives the scratch folder,
    // and "/" gives "/". Once that listing has rows and canFetchMore is false, the siblings have
    // been inserted and sorted, so the row must still be in view after they moved it.
    const QString listed = QFileInfo(expected).path();
    QTRY_VERIFY(Model(dialog)->rowCount(Model(dialog)->index(listed)) > 0 &&
                !Model(dialog)->canFetchMore(Model(dialog)->index(listed)));
    QVERIFY(rowInView());
    QCOMPARE(Model(dialog)->filePath(tree->currentIndex()), expected);
}

void TestCFolderDialog::treeSelectionFillsEdit_data()
{
    QTest::addColumn<bool>("editable");
    QTest::newRow("editable") << true;
    QTest::newRow("not editable") << false;
}

void TestCFolderDialog::treeSelectionFillsEdit()
{
    QFETCH(bool, editable);
    CFolderDialog dialog(Caption, Prompt, Path(u"alpha"_s), editable, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLineEdit *edit = Edit(dialog);
    QTreeView *tree = Tree(dialog);
    QFileSystemModel *model = Model(dialog);
    QTRY_COMPARE(edit->text(), Path(u"alpha"_s));

    // A click on the sibling's row, once the listing has placed it.
    const QString beta = Path(u"beta"_s);
    // Waits until the listing has placed beta's row inside the viewport; a click before that could
    // land on another row or on empty space.
    QTRY_VERIFY(tree->viewport()->rect().contains(tree->visualRect(model->index(beta)).center()));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(model->index(beta)).center());
    QTRY_COMPARE(edit->text(), beta);
    QVERIFY(Ok(dialog)->isEnabled());
    // The status label, hidden when the dialog opens, now shows the selected path.
    QCOMPARE(Control<QLabel>(dialog, CFolderDialog::IdStatus)->text(), beta);

    // No selection at all: nothing to take.
    tree->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    QCOMPARE(edit->text(), QString());
    QVERIFY(!Ok(dialog)->isEnabled());

    tree->setCurrentIndex(model->index(u"/"_s));
    QCOMPARE(edit->text(), u"/"_s);
    QVERIFY(Ok(dialog)->isEnabled());
}

void TestCFolderDialog::typingDrivesOk()
{
    CFolderDialog dialog(Caption, Prompt, Path(u"alpha"_s), true, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLineEdit *edit = Edit(dialog);
    QTRY_COMPARE(edit->text(), Path(u"alpha"_s));
    // Ctrl+A then Backspace empties the edit. Ok then follows only whether the text is empty: a
    // single "x" enables it although it is not a valid path, because the path is only checked when
    // Ok is clicked.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QString());
    QVERIFY(!Ok(dialog)->isEnabled());
    QTest::keyClicks(edit, u"x"_s);
    QVERIFY(Ok(dialog)->isEnabled());
    QTest::keyClick(edit, Qt::Key_Backspace);
    QVERIFY(!Ok(dialog)->isEnabled());
}

void TestCFolderDialog::okVetoedOnInvalidPath()
{
    CFolderDialog dialog(Caption, Prompt, Path(u"alpha"_s), true, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLineEdit *edit = Edit(dialog);
    TypePath(edit, u"relative/x"_s);
    // Focus is moved to Ok so that the later focusWidget check proves the dialog puts focus back
    // on the edit after the warning.
    Ok(dialog)->setFocus();

    MessageBoxAnswerer answerer({QMessageBox::Ok});
    Ok(dialog)->click();
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().at(0).icon, QMessageBox::Warning);
    QCOMPARE(answerer.seen().at(0).text, u"The folder:\n\nrelative/x\n\nis invalid. Please reenter."_s);
    QVERIFY(dialog.isVisible());
    // The dialog stays open and was never accepted, so the result keeps the Rejected value.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(dialog.focusWidget(), edit);
    QCOMPARE(edit->text(), u"relative/x"_s);
}

void TestCFolderDialog::questionYesCreatesAndCloses()
{
    // None of the three levels exist yet; answering Yes must create every one of them, as the loop
    // at the end checks.
    const QString target = Path(u"made/by/yes"_s);
    CFolderDialog dialog(Caption, Prompt, Path(u"alpha"_s), true, nullptr);
    MessageBoxAnswerer answerer({QMessageBox::Yes});
    const int rc = RunModal(dialog, [&] {
        TypePath(Edit(dialog), target);
        Ok(dialog)->click();
    });
    // Accepted with 1, and Result returns the typed path unchanged.
    QCOMPARE(rc, 1);
    QCOMPARE(dialog.Result(), target);
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().at(0).icon, QMessageBox::Question);
    QVERIFY(answerer.seen().at(0).text.contains(u"does not exist"_s));
    for (const QString &level : {u"made"_s, u"made/by"_s, u"made/by/yes"_s})
        QVERIFY2(QFileInfo(Path(level)).isDir(), qPrintable(level));
}

void TestCFolderDialog::questionNoKeepsOpen()
{
    const QString target = Path(u"declined/level"_s);
    CFolderDialog dialog(Caption, Prompt, Path(u"alpha"_s), true, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    TypePath(Edit(dialog), target);
    Ok(dialog)->setFocus();

    MessageBoxAnswerer answerer({QMessageBox::No});
    Ok(dialog)->click();
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().at(0).icon, QMessageBox::Question);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.focusWidget(), Edit(dialog));
    // After No, nothing is created, the dialog stays open, and focus returns to the edit so the
    // path can be changed.
    QVERIFY(!QFileInfo::exists(Path(u"declined"_s)));
}

void TestCFolderDialog::cancel()
{
    CFolderDialog dialog(Caption, Prompt, Path(u"alpha"_s), true, nullptr);
    // No answers are queued: Cancel must raise no box, and seen() stays empty.
    MessageBoxAnswerer answerer({});
    const int rc = RunModal(dialog, [&] {
        // Waits for the initial fill first, so Cancel is clicked on a fully set-up dialog.
        QTRY_COMPARE(Edit(dialog)->text(), Path(u"alpha"_s));
        Cancel(dialog)->click();
        QVERIFY(!dialog.isVisible());
    });
    QCOMPARE(rc, -1);
    QVERIFY(answerer.seen().isEmpty());
}

void TestCFolderDialog::nonEditableValidatesSelection_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("messages");

    // A real folder is accepted with 1 and raises no box. "bad?name" exists on disk but fails the
    // name check: one warning is shown, the dialog stays open, and RunModal's reject makes the
    // result -1.
    QTest::newRow("valid folder") << Path(u"beta"_s) << 1 << 0;
    // The file system allows the name, the check does not.
    QTest::newRow("invalid name") << Path(u"bad?name"_s) << -1 << 1;
}

void TestCFolderDialog::nonEditableValidatesSelection()
{
    QFETCH(QString, folder);
    QFETCH(int, expected);
    QFETCH(int, messages);

    // In the read-only mode only the tree can choose a folder, but clicking Ok still runs the same
    // validation.
    CFolderDialog dialog(Caption, u"请选择待转换的目录"_s, folder, false, nullptr);
    MessageBoxAnswerer answerer({QMessageBox::Ok});
    bool stayedOpen = false;
    const int rc = RunModal(dialog, [&] {
        QLineEdit *edit = Edit(dialog);
        QVERIFY(!edit->isEnabled());
        QTRY_COMPARE(edit->text(), folder);
        QVERIFY(Ok(dialog)->isEnabled());
        Ok(dialog)->click();
        // Recorded inside the steps, before RunModal rejects a dialog that is still open.
        stayedOpen = dialog.isVisible();
    });
    QCOMPARE(rc, expected);
    QCOMPARE(stayedOpen, expected != 1);
    QCOMPARE(answerer.seen().size(), messages);
    if (messages > 0)
        QCOMPARE(answerer.seen().at(0).text,
                 u"The folder:\n\n"_s + folder + u"\n\nis invalid. Please reenter."_s);
    if (expected == 1)
        QCOMPARE(dialog.Result(), folder);
}

QTEST_MAIN(TestCFolderDialog)
#include "tst_CFolderDialog.moc"
