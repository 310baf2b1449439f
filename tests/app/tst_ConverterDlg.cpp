// The main dialog itself: controls and layout, data exchange and its refusals, the settings
// fields, closing, the status bar with the Open button, and the About box.
#include "BatchCommand.h"
#include "CAboutBox.h"
#include "CConverterDlg.h"
#include "COutputStatusBar.h"
#include "DialogFixture.h"
#include "DialogTemplate.h"
#include "ModalAnswer.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QtTest>

namespace {
// Finds a control by id and casts it; null comes back when no control has the id or its type is
// not T.
template <typename T = QWidget> T *Item(const CConverterDlg &dlg, int id)
{
    return qobject_cast<T *>(dlg.GetDlgItem(id));
}

// Shortcut for the many line-edit lookups below.
QLineEdit *Edit(const CConverterDlg &dlg, int id)
{
    return Item<QLineEdit>(dlg, id);
}

// Replaces the field's text the way a user does: select everything, type.
void Type(QLineEdit *edit, const QString &text)
{
    // Tab focus plus select-all makes the first key replace the whole text, as a user's typing
    // would.
    edit->setFocus(Qt::TabFocusReason);
    edit->selectAll();
    // An empty text sends no characters, so Delete clears the selection instead.
    if (text.isEmpty()) {
        QTest::keyClick(edit, Qt::Key_Delete);
    }
    // Taking code points rather than UTF-16 units keeps a character outside the BMP as one input.
    // For example, 😀 becomes one commit of its surrogate pair, not two halves.
    for (const char32_t c : text.toUcs4()) {
        if (c < 0x80) {
            // ASCII goes through the key path, so the field's own key filtering applies character
            // by character.
            QTest::keyClick(edit, static_cast<char>(c));
        } else {
            // Chinese text arrives from an input method as a committed string.
            QInputMethodEvent commit;
            commit.setCommitString(QString::fromUcs4(&c, 1));
            QApplication::sendEvent(edit, &commit);
        }
    }
}

// How text gets into a field.
enum How
{
    Typed,    // key by key (Type)
    OnePiece, // committed at once (Commit)
    Set,      // set by the program
};

// Text committed in one piece, as an input method or a paste delivers it.
void Commit(QLineEdit *edit, const QString &text)
{
    // The whole text arrives as one event, which lets the field keep only the start that fits.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(edit, &commit);
}

QString ExpectedCaption()
{
    // The test executable's file name without its last suffix; message boxes here are expected to
    // use it as their caption.
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

// What a message box showed, copied out before the box closes.
struct BoxSeen
{
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Answers the next message box with OK and remembers what it said.
std::unique_ptr<ModalAnswer<QMessageBox>> AnswerBox(BoxSeen &seen)
{
    // Captures seen by reference, so seen must outlive the returned answer; clicking OK closes the
    // box.
    return std::make_unique<ModalAnswer<QMessageBox>>([&seen](QMessageBox *box) {
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        box->button(QMessageBox::Ok)->click();
    });
}
} // namespace

// Each test gets a fresh dialog from init, with a launcher that records calls instead of opening
// anything.
class TestConverterDlg : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CConverterDlg> m_dlg;
    // Set by OpenRecordingDialog and owned with the dialog; valid only between init and cleanup.
    RecordingLauncher *m_launcher = nullptr;

    CConverterDlg &Dlg() { return *m_dlg; }

private slots:
    // A new dialog per test, so no field text, focus or last output carries over from an earlier
    // test.
    void init() { QVERIFY(OpenRecordingDialog(m_dlg, m_launcher)); }
    void cleanup() { m_dlg.reset(); }

    // One row per control: its id, exact class name, starting text, rectangle in dialog units, and
    // whether an edit is read-only or a button flat.
    void controlsFollowTheLayoutTable_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("dialogUnits");
        QTest::addColumn<bool>("readOnlyOrFlat");

        // Rows are named by id, so a failure names the control.
        const auto row = [](int id, const char *kind, const char *text, QRect du, bool flag) {
            QTest::addRow("%d", id) << id << QString::fromLatin1(kind) << QString::fromUtf8(text) << du
                                    << flag;
        };
        // Read-only edits and flat "..." buttons go together; the text fields below them start
        // with the texts the defaults test expects.
        row(1000, "QLineEdit", "", QRect(45, 18, 210, 12), true);
        row(1001, "QPushButton", "...", QRect(258, 18, 17, 12), true);
        row(1002, "QPushButton", "转换(&F)", QRect(225, 34, 50, 14), false);
        row(1003, "QLineEdit", "", QRect(45, 69, 210, 12), true);
        row(1004, "QPushButton", "...", QRect(258, 69, 17, 12), true);
        row(1005, "QPushButton", "转换(&D)", QRect(225, 85, 50, 14), false);
        row(1006, "QRadioButton", "生成HTML", QRect(12, 121, 47, 10), false);
        row(1007, "QRadioButton", "生成HTML（表格样式）", QRect(12, 135, 89, 10), false);
        row(1013, "QRadioButton", "生成TXT", QRect(12, 149, 43, 10), false);
        row(1008, "QLineEdit", "0", QRect(94, 120, 40, 12), false);
        row(1011, "QLineEdit", "10", QRect(175, 120, 40, 12), false);
        row(1016, "QLineEdit", "", QRect(175, 134, 40, 12), false);
        row(1017, "QCheckBox", "全部帧", QRect(143, 149, 72, 10), false);
        row(1009, "QLineEdit", "", QRect(94, 163, 160, 12), true);
        row(1010, "QPushButton", "...", QRect(258, 163, 17, 12), true);
        row(1014, "QPushButton", "预览(&V)", QRect(225, 144, 50, 14), false);
        row(1012, "QLabel", "", QRect(45, 34, 175, 15), false);
    }
    // Each control is named by its id both as object name and as controlId property, and sits
    // directly on the dialog. Its pixel geometry must equal the dialog-unit rectangle converted
    // with the dialog's own font.
    void controlsFollowTheLayoutTable()
    {
        QFETCH(int, id);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QRect, dialogUnits);
        QFETCH(bool, readOnlyOrFlat);

        QWidget *w = Dlg().GetDlgItem(id);
        QVERIFY(w);
        QCOMPARE(w->objectName(), QString::number(id));
        QCOMPARE(w->property("controlId").toInt(), id);
        // The class name must match exactly, so a subclass in place of the listed class fails
        // here.
        QCOMPARE(QString::fromLatin1(w->metaObject()->className()), kind);
        QCOMPARE(w->parentWidget(), m_dlg.get());
        const DialogTemplate layout(Dlg().font());
        QCOMPARE(w->geometry(), layout.ToPixels(dialogUnits.x(), dialogUnits.y(), dialogUnits.width(),
                                                dialogUnits.height()));
        if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            QCOMPARE(edit->text(), text);
            QCOMPARE(edit->isReadOnly(), readOnlyOrFlat);
        } else if (auto *button = qobject_cast<QPushButton *>(w)) {
            QCOMPARE(button->text(), text);
            QCOMPARE(button->isFlat(), readOnlyOrFlat);
            // No push button is default, which is what lets Enter in a field accept the dialog
            // (enterClosesFromAField).
            QVERIFY(!button->isDefault());
        } else if (auto *radio = qobject_cast<QRadioButton *>(w)) {
            QCOMPARE(radio->text(), text);
        } else if (auto *box = qobject_cast<QCheckBox *>(w)) {
            QCOMPARE(box->text(), text);
            QVERIFY(!box->isChecked());
        } else {
            // The one row left is the label; a control of another kind would make the cast null
            // here.
            QCOMPARE(qobject_cast<QLabel *>(w)->text(), text);
        }
    }

    // The window has a fixed size, since minimum equals maximum. That size is 287 by 199 dialog
    // units in the dialog's font, and the window takes drops.
    void windowAndStaticTexts()
    {
        QCOMPARE(Dlg().windowTitle(), QStringLiteral("Tavoline (Build Sep 18 2008)"));
        QVERIFY(!Dlg().windowIcon().isNull());
        QVERIFY(Dlg().windowFlags() & Qt::WindowMinimizeButtonHint);
        QCOMPARE(Dlg().minimumSize(), Dlg().maximumSize());
        const DialogTemplate layout(Dlg().font());
        QCOMPARE(Dlg().size(), layout.ToPixels(QSize(287, 199)));
        QVERIFY(Dlg().acceptDrops());

        // Titles are sorted on both sides because findChildren's order is not relied on.
        QStringList groups;
        for (QGroupBox *box : Dlg().findChildren<QGroupBox *>()) {
            groups << box->title();
        }
        groups.sort();
        QStringList expectedGroups{QStringLiteral("转换单个文件"), QStringLiteral("转换多个文件"),
                                   QStringLiteral("设置")};
        expectedGroups.sort();
        QCOMPARE(groups, expectedGroups);
        // Each field's label names it, which is also what a screen reader announces.
        const QList<std::pair<int, QString>> labels = {
            {CConverterDlg::IdPicturePath, QStringLiteral("图片路径:")},
            {CConverterDlg::IdSourceFolder, QStringLiteral("图片路径:")},
            {CConverterDlg::IdFill, QStringLiteral("填充字符")},
            {CConverterDlg::IdFontSize, QStringLiteral("字体大小")},
            {CConverterDlg::IdOutputWidth, QStringLiteral("输出宽度")},
            {CConverterDlg::IdOutputFolder, QStringLiteral("批量转换时输出到文件夹:")},
        };
        // Finds each field's label by its buddy; both path fields carry the same label text, so
        // the text alone would not tell them apart.
        for (const auto &[id, text] : labels) {
            const QList<QLabel *> all = Dlg().findChildren<QLabel *>();
            // The id is copied into the capture, because a structured binding cannot be captured
            // by a lambda before C++20.
            const auto buddy = std::find_if(all.begin(), all.end(), [&, id = id](QLabel *l) {
                return l->buddy() == Dlg().GetDlgItem(id);
            });
            QVERIFY2(buddy != all.end(), qPrintable(QString::number(id)));
            QCOMPARE((*buddy)->text(), text);
        }
    }

    // Mode 0 matches the checked HTML radio, and fill and font size are enabled because of that
    // mode. The output width starts empty, read back as no value, and the batch counter and thread
    // start idle.
    void membersStartAtTheirDefaults()
    {
        QCOMPARE(Dlg().PicturePath(), QString());
        QCOMPARE(Dlg().GetSourceFolder(), QString());
        QCOMPARE(Dlg().Mode(), 0);
        QCOMPARE(Dlg().FillText(), QStringLiteral("0"));
        QCOMPARE(Dlg().GetOutputFolder(), QString());
        QCOMPARE(Dlg().FontSize(), 10u);
        QCOMPARE(Dlg().Batch()->BatchRunning.load(), 0);
        QVERIFY(Dlg().Batch()->BatchThread.IsIdle());
        QCOMPARE(Dlg().GetLastOutputFolder(), QString());
        QCOMPARE(Dlg().GetLastOutputFile(), QString());
        QVERIFY(Item<QRadioButton>(Dlg(), CConverterDlg::IdModeHtml)->isChecked());
        // The fill field holds at most two characters; the width rule in
        // fillFieldStopsAtTheWidthLimit narrows it further.
        QCOMPARE(Edit(Dlg(), CConverterDlg::IdFill)->maxLength(), 2);
        QVERIFY(Edit(Dlg(), CConverterDlg::IdFill)->isEnabled());
        QVERIFY(Edit(Dlg(), CConverterDlg::IdFontSize)->isEnabled());
        QVERIFY(!Dlg().OutputWidth());
        QCOMPARE(Edit(Dlg(), CConverterDlg::IdOutputWidth)->maxLength(), 5);
        QVERIFY(Edit(Dlg(), CConverterDlg::IdOutputWidth)->isEnabled());
    }

    // Checks the order twice: first through the focus chain, then by pressing Tab as a user would.
    void tabOrderFollowsTheTable()
    {
        const QList<int> expected = {
            CConverterDlg::IdPicturePath,  CConverterDlg::IdChoosePicture, CConverterDlg::IdConvert,
            CConverterDlg::IdSourceFolder, CConverterDlg::IdChooseSource,  CConverterDlg::IdBatch,
            CConverterDlg::IdModeHtml,     CConverterDlg::IdModeTable,     CConverterDlg::IdModeTxt,
            CConverterDlg::IdFill,         CConverterDlg::IdFontSize,      CConverterDlg::IdOutputWidth,
            CConverterDlg::IdAllFrames,    CConverterDlg::IdOutputFolder,  CConverterDlg::IdChooseOutput,
            CConverterDlg::IdPreview};
        QList<int> order;
        QWidget *w = Dlg().GetDlgItem(CConverterDlg::IdPicturePath);
        // Runs exactly as many steps as there are expected ids; an extra tab stop anywhere shifts
        // every later id.
        for (qsizetype i = 0; i < expected.size(); ++i) {
            order << w->property("controlId").toInt();
            // Skips widgets Tab never lands on, such as labels and group boxes.
            do {
                w = w->nextInFocusChain();
            } while (!(w->focusPolicy() & Qt::TabFocus));
        }
        QCOMPARE(order, expected);

        // The keyboard walks the fields in that order.
        Dlg().GetDlgItem(CConverterDlg::IdPicturePath)->setFocus(Qt::TabFocusReason);
        QList<int> edits;
        // Twenty presses are enough to reach every edit even when some tab stops are passed. Edits
        // met again after wrapping are not added twice.
        for (int i = 0; i < 20; ++i) {
            if (auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
                edit && !edits.contains(edit->property("controlId").toInt())) {
                edits << edit->property("controlId").toInt();
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(edits, (QList<int>{CConverterDlg::IdPicturePath, CConverterDlg::IdSourceFolder,
                                    CConverterDlg::IdFill, CConverterDlg::IdFontSize,
                                    CConverterDlg::IdOutputWidth, CConverterDlg::IdOutputFolder}));
    }

    // The status bar spans the dialog's bottom and starts with the ready text. The Open button is
    // a hidden child of the bar, reachable through the dialog's item lookup by its id.
    void statusBarAndOpenButton()
    {
        COutputStatusBar *bar = Dlg().StatusBar();
        QCOMPARE(bar->objectName(), QStringLiteral("0"));
        QCOMPARE(Dlg().StatusText(), QStringLiteral("就绪!"));
        QCOMPARE(bar->geometry().bottom(), Dlg().rect().bottom());
        QCOMPARE(bar->width(), Dlg().width());

        QPushButton *open = Dlg().OpenButton();
        QCOMPARE(open, Dlg().GetDlgItem(28912));
        QCOMPARE(open->objectName(), QStringLiteral("28912"));
        QCOMPARE(open->parentWidget(), bar);
        QCOMPARE(open->text(), QStringLiteral("打开"));
        QVERIFY(open->isHidden());
        // Right end of the status text's part: right - 42 ... right - 2.
        QCOMPARE(open->geometry().x(), bar->width() - 42);
        QCOMPARE(open->width(), 40);
        // The progress bar and its cancel button show only while work runs.
        QVERIFY(bar->ProgressBar()->isHidden());
        QVERIFY(bar->CancelButton()->isHidden());
        QCOMPARE(bar->ProgressBar()->parentWidget(), bar);
        QCOMPARE(bar->CancelButton()->text(), QStringLiteral("取消"));
    }

    // Each click sets the mode shown. Fill and font size are enabled only in mode 0; for example,
    // clicking the TXT radio gives mode 2 and disables both.
    void modeRadiosEnableFillAndFontSize()
    {
        const struct
        {
            int id;
            int mode;
        } clicks[] = {{CConverterDlg::IdModeTable, 1},
                      {CConverterDlg::IdModeHtml, 0},
                      {CConverterDlg::IdModeTxt, 2},
                      {CConverterDlg::IdModeTable, 1},
                      {CConverterDlg::IdModeHtml, 0}};
        for (const auto &click : clicks) {
            QTest::mouseClick(Dlg().GetDlgItem(click.id), Qt::LeftButton, {}, QPoint(6, 6));
            QCOMPARE(Dlg().Mode(), click.mode);
            QCOMPARE(Edit(Dlg(), CConverterDlg::IdFill)->isEnabled(), click.mode == 0);
            QCOMPARE(Edit(Dlg(), CConverterDlg::IdFontSize)->isEnabled(), click.mode == 0);
            // The output width counts in every mode.
            QVERIFY(Edit(Dlg(), CConverterDlg::IdOutputWidth)->isEnabled());
        }
    }

    // The output width field takes digits only, at most five; empty is one element per pixel.
    void typedOutputWidth_data()
    {
        // typed is what the keys send, shown what the field keeps, and member the value read back,
        // with -1 for none.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("member"); // -1: none

        QTest::newRow("empty") << QString() << QString() << -1;
        QTest::newRow("number") << QStringLiteral("150") << QStringLiteral("150") << 150;
        // Zero passes the field; refusing it is left to the commands.
        QTest::newRow("zero kept for the commands to refuse")
            << QStringLiteral("0") << QStringLiteral("0") << 0;
        // Only digits get in: "-1a2 " keeps "12".
        QTest::newRow("letters and signs dropped") << QStringLiteral("-1a2 ") << QStringLiteral("12") << 12;
        // The sixth and seventh digits are not taken, leaving "12345".
        QTest::newRow("five digits at most") << QStringLiteral("1234567") << QStringLiteral("12345") << 12345;
        QTest::newRow("leading zeros") << QStringLiteral("007") << QStringLiteral("007") << 7;
    }
    // UpdateData(true) reads the field into the dialog, then UpdateData(false) writes it back. For
    // example, "007" reads as 7 and shows back as "7".
    void typedOutputWidth()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, member);

        QLineEdit *width = Edit(Dlg(), CConverterDlg::IdOutputWidth);
        Type(width, typed);
        QCOMPARE(width->text(), shown);
        QVERIFY(Dlg().UpdateData(true));
        QCOMPARE(Dlg().OutputWidth().value_or(-1), member);
        // The settings use 0 for an empty field: empty gives no value, then qMax(-1, 0) = 0.
        QCOMPARE(Dlg().Settings().outputWidth, qMax(member, 0));
        // Shown back as a number, or empty.
        Dlg().UpdateData(false);
        QCOMPARE(width->text(), member < 0 ? QString() : QString::number(member));
    }

    // typed is the field's text, refused whether a warning appears, member the size kept, and
    // shown the text left in the field.
    void typedFontSize_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<quint32>("member");
        QTest::addColumn<QString>("shown");

        // Sizes below 2 are raised to 2, and the field is rewritten to show it.
        QTest::newRow("0 becomes 2") << QStringLiteral("0") << false << 2u << QStringLiteral("2");
        QTest::newRow("1 becomes 2") << QStringLiteral("1") << false << 2u << QStringLiteral("2");
        // Leading digits are read and the rest ignored, while the text stays as typed: "12px"
        // gives 12.
        QTest::newRow("digits before letters")
            << QStringLiteral("12px") << false << 12u << QStringLiteral("12px");
        // With no digits the value is refused and the earlier size of 10 stays.
        QTest::newRow("no number") << QStringLiteral("abc") << true << 10u << QStringLiteral("abc");
        QTest::newRow("leading blank") << QStringLiteral(" 7") << false << 7u << QStringLiteral(" 7");
        // The number wraps into 32 unsigned bits: -1 becomes 4294967295, and 4294967298 minus 2^32
        // gives 2.
        QTest::newRow("minus wraps") << QStringLiteral("-1") << false << 4294967295u << QStringLiteral("-1");
        QTest::newRow("wraps modulo 2^32")
            << QStringLiteral("4294967298") << false << 2u << QStringLiteral("4294967298");
        QTest::newRow("large") << QStringLiteral("400") << false << 400u << QStringLiteral("400");
    }
    // Tabbing out of the field triggers the read. A refusal shows an OK-only warning captioned
    // with the program's name, then returns focus with the typed text selected.
    void typedFontSize()
    {
        QFETCH(QString, typed);
        QFETCH(bool, refused);
        QFETCH(quint32, member);
        QFETCH(QString, shown);

        QLineEdit *size = Edit(Dlg(), CConverterDlg::IdFontSize);
        Type(size, typed);
        BoxSeen seen;
        auto answer = AnswerBox(seen);
        // Leaving the field reads it.
        QTest::keyClick(size, Qt::Key_Tab);
        QCOMPARE(answer->Answered(), refused);
        QCOMPARE(Dlg().FontSize(), member);
        QCOMPARE(size->text(), shown);
        if (refused) {
            QCOMPARE(seen.caption, ExpectedCaption());
            QCOMPARE(seen.text, QStringLiteral("Please enter a positive integer."));
            QCOMPARE(seen.icon, QMessageBox::Warning);
            QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            // QTRY because the focus comes back only after the box has closed.
            QTRY_COMPARE(QApplication::focusWidget(), size);
            QCOMPARE(size->selectedText(), typed);
        }
    }

    // The fill field keeps to the width limit (ASCII 1, anything else 2, at most 2): a typed
    // character that does not fit is not taken, and text committed in one piece (an input method,
    // a paste) or set by the program keeps the start that fits. What is left is taken by the data
    // exchange without a refusal.
    void fillFieldStopsAtTheWidthLimit_data()
    {
        // Worked examples of the width rule: "a中" typed keeps "a", since a is 1 and 中 would make
        // 3. "中a" keeps "中" for the same reason, and "😀" counts 2 like 中.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("how");
        QTest::addColumn<QString>("shown");

        QTest::newRow("abc") << QStringLiteral("abc") << int(Typed) << QStringLiteral("ab");
        QTest::newRow("abcd") << QStringLiteral("abcd") << int(Typed) << QStringLiteral("ab");
        QTest::newRow("中中") << QStringLiteral("中中") << int(Typed) << QStringLiteral("中");
        QTest::newRow("中a") << QStringLiteral("中a") << int(Typed) << QStringLiteral("中");
        QTest::newRow("a中") << QStringLiteral("a中") << int(Typed) << QStringLiteral("a");
        QTest::newRow("ab中") << QStringLiteral("ab中") << int(Typed) << QStringLiteral("ab");
        QTest::newRow("outside the BMP, then a") << QStringLiteral("😀a") << int(Typed) << QStringLiteral("😀");
        QTest::newRow("中 fits") << QStringLiteral("中") << int(Typed) << QStringLiteral("中");
        QTest::newRow("ab fits") << QStringLiteral("ab") << int(Typed) << QStringLiteral("ab");
        QTest::newRow("empty") << QString() << int(Typed) << QString();
        QTest::newRow("中中 in one piece") << QStringLiteral("中中") << int(OnePiece) << QStringLiteral("中");
        QTest::newRow("a中b in one piece") << QStringLiteral("a中b") << int(OnePiece) << QStringLiteral("a");
        QTest::newRow("abc in one piece") << QStringLiteral("abc") << int(OnePiece) << QStringLiteral("ab");
        QTest::newRow("中中 set") << QStringLiteral("中中") << int(Set) << QStringLiteral("中");
        QTest::newRow("a中 set") << QStringLiteral("a中") << int(Set) << QStringLiteral("a");
        QTest::newRow("中 set") << QStringLiteral("中") << int(Set) << QStringLiteral("中");
    }
    // The text is entered one of three ways, the field is compared with what fits, and a data
    // exchange must take it without a box.
    void fillFieldStopsAtTheWidthLimit()
    {
        QFETCH(QString, text);
        QFETCH(int, how);
        QFETCH(QString, shown);

        QLineEdit *fill = Edit(Dlg(), CConverterDlg::IdFill);
        if (how == Typed) {
            Type(fill, text);
        } else if (how == OnePiece) {
            // The field is emptied first, so the commit is not measured against the "0" already
            // there.
            Type(fill, QString());
            Commit(fill, text);
        } else {
            fill->setText(text);
        }
        QCOMPARE(fill->text(), shown);
        BoxSeen seen;
        auto answer = AnswerBox(seen);
        QVERIFY(Dlg().UpdateData(true));
        QVERIFY(!answer->Answered());
        QCOMPARE(Dlg().FillText(), shown);
    }

    // Typing into the middle does not push out what is there.
    void fillFieldKeepsWhatIsThere()
    {
        // With "a" in the field and the cursor at its start, a committed 中 would make width 3 and
        // is dropped whole. A typed b fits and goes in front, giving "ba".
        QLineEdit *fill = Edit(Dlg(), CConverterDlg::IdFill);
        Type(fill, QStringLiteral("a"));
        fill->setCursorPosition(0);
        Commit(fill, QStringLiteral("中"));
        QCOMPARE(fill->text(), QStringLiteral("a"));
        QTest::keyClick(fill, 'b');
        QCOMPARE(fill->text(), QStringLiteral("ba"));
    }

    // Enter accepts the dialog from edits and radios alike, since no push button is default.
    void enterClosesFromAField_data()
    {
        QTest::addColumn<int>("focus");
        QTest::newRow("fill") << int(CConverterDlg::IdFill);
        QTest::newRow("font size") << int(CConverterDlg::IdFontSize);
        QTest::newRow("picture path") << int(CConverterDlg::IdPicturePath);
        QTest::newRow("radio") << int(CConverterDlg::IdModeHtml);
    }
    void enterClosesFromAField()
    {
        QFETCH(int, focus);
        // A valid size is typed first, so the data exchange on accepting has a value to read.
        Type(Edit(Dlg(), CConverterDlg::IdFontSize), QStringLiteral("12"));
        QWidget *w = Dlg().GetDlgItem(focus);
        w->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), w);
        QTest::keyClick(w, Qt::Key_Return);
        QVERIFY(!Dlg().isVisible());
        QCOMPARE(Dlg().result(), int(QDialog::Accepted));
        // Shows that accepting with Enter ran the data exchange.
        QCOMPARE(Dlg().FontSize(), 12u);
    }

    // A refused value keeps the dialog open: the warning is shown and focus goes back to the
    // field.
    void enterWithARefusedValueStays()
    {
        QLineEdit *size = Edit(Dlg(), CConverterDlg::IdFontSize);
        Type(size, QStringLiteral("abc"));
        BoxSeen seen;
        auto answer = AnswerBox(seen);
        QTest::keyClick(size, Qt::Key_Return);
        QVERIFY(answer->Answered());
        QCOMPARE(seen.text, QStringLiteral("Please enter a positive integer."));
        QVERIFY(Dlg().isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), size);
    }

    // Enter on a focused push button presses that button instead of accepting; with no picture
    // chosen, Convert only asks for one.
    void enterOnAPushButtonPressesIt()
    {
        QWidget *convert = Dlg().GetDlgItem(CConverterDlg::IdConvert);
        convert->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), convert);
        QTest::keyClick(convert, Qt::Key_Return);
        QVERIFY(Dlg().isVisible());
        QCOMPARE(Dlg().StatusText(), QStringLiteral("请先选择图片!"));
    }

    void escapeAndCloseCloseAtOnce_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("escape") << true;
        QTest::newRow("close button") << false;
    }
    // Escape and the close button reject at once without a data exchange, so "abc" in the size
    // field brings up no warning.
    void escapeAndCloseCloseAtOnce()
    {
        QFETCH(bool, escape);
        QLineEdit *size = Edit(Dlg(), CConverterDlg::IdFontSize);
        Type(size, QStringLiteral("abc")); // would be refused by a data exchange
        BoxSeen seen;
        auto answer = AnswerBox(seen);
        if (escape) {
            QTest::keyClick(size, Qt::Key_Escape);
        } else {
            QVERIFY(Dlg().close());
        }
        QVERIFY(!Dlg().isVisible());
        QCOMPARE(Dlg().result(), int(QDialog::Rejected));
        QVERIFY(!answer->Answered());
    }

    // A file wins over the folder when both are set. The expected strings show how the recording
    // launcher notes the two kinds of call.
    void openButtonLauncher_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("stillVisible");

        QTest::newRow("file") << QStringLiteral("/tmp/pictures/")
                              << QStringLiteral("/tmp/pictures/a.png.html")
                              << QStringList{QStringLiteral("file:/tmp/pictures/a.png.html")} << true;
        QTest::newRow("folder") << QStringLiteral("/tmp/out") << QString()
                                << QStringList{QStringLiteral("folder:/tmp/out")} << true;
        // With nothing to open, the click launches nothing and the button hides itself.
        QTest::newRow("nothing") << QString() << QString() << QStringList() << false;
    }
    void openButtonLauncher()
    {
        QFETCH(QString, folder);
        QFETCH(QString, file);
        QFETCH(QStringList, calls);
        QFETCH(bool, stillVisible);

        // Folder first, then file; an empty file means the folder is what Open shows.
        Dlg().SetLastOutput(folder, file);
        Dlg().SetOpenButtonVisible(true);
        QTest::mouseClick(Dlg().OpenButton(), Qt::LeftButton);
        QCOMPARE(m_launcher->calls, calls);
        QCOMPARE(Dlg().OpenButton()->isVisible(), stillVisible);
    }

    // With no file manager on the desktop, Open says so instead of doing nothing.
    void openWithNoFileManagerSaysSo_data()
    {
        QTest::addColumn<QString>("file");
        // Open names the file when there is one, and otherwise the folder.
        QTest::addColumn<QString>("shown"); // the path the message names
        QTest::newRow("file") << QStringLiteral("/tmp/pictures/a.png.html")
                              << QStringLiteral("/tmp/pictures/a.png.html");
        QTest::newRow("folder") << QString() << QStringLiteral("/tmp/pictures/");
    }
    void openWithNoFileManagerSaysSo()
    {
        QFETCH(QString, file);
        QFETCH(QString, shown);
        // Makes the recording launcher report that nothing opened, which brings up the message
        // below.
        m_launcher->nothingShows = true;
        Dlg().SetLastOutput(QStringLiteral("/tmp/pictures/"), file);
        Dlg().SetOpenButtonVisible(true);
        QString text;
        QString caption;
        ModalAnswer<QMessageBox> box([&](QMessageBox *message) {
            text = message->text();
            caption = message->windowTitle();
            message->accept();
        });
        QTest::mouseClick(Dlg().OpenButton(), Qt::LeftButton);
        QVERIFY(box.Answered());
        QCOMPARE(text, QStringLiteral("没有文件管理器可以打开 %1。").arg(shown));
        QCOMPARE(caption, QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
        // The button stays, so the user can try again.
        QVERIFY(Dlg().OpenButton()->isVisible());
    }

    void contextMenuOpensTheAboutBox_data()
    {
        QTest::addColumn<bool>("byAction");
        QTest::newRow("chosen with its mnemonic") << false;
        // Assistive technology triggers the entry's action; the menu does not choose it.
        QTest::newRow("action triggered") << true;
    }

    // The context menu has one entry, chosen by key or by triggering its action. Either way the
    // About box must open with its title, version label, icon, and a default OK button named "1".
    void contextMenuOpensTheAboutBox()
    {
        QFETCH(bool, byAction);
        QString entry;
        ModalAnswer<QMenu> menuAnswer(
            [&entry, byAction](QMenu *menu) {
                QCOMPARE(menu->actions().size(), 1);
                entry = menu->actions().constFirst()->text();
                if (byAction)
                    menu->actions().constFirst()->trigger();
                else
                    QTest::keyClick(menu, Qt::Key_A); // the entry's mnemonic
            },
            ModalAnswer<QMenu>::Popup);
        QString title;
        QString version;
        QString button;
        bool hasIcon = false;
        ModalAnswer<CAboutBox> aboutAnswer([&](CAboutBox *box) {
            title = box->windowTitle();
            for (QLabel *label : box->findChildren<QLabel *>()) {
                if (!label->text().isEmpty()) {
                    version = label->text();
                }
                hasIcon = hasIcon || !label->pixmap().isNull();
            }
            // If OK is missing or not default, the box is rejected so the test does not hang;
            // button then stays empty and the compare below fails.
            auto *ok = box->findChild<QPushButton *>(QStringLiteral("1"));
            if (ok && ok->isDefault()) {
                button = ok->text();
                ok->click();
            } else {
                box->reject();
            }
        });

        // A right click on the dialog's free area.
        const QPoint free(Dlg().width() / 2,
                          Dlg().GetDlgItem(CConverterDlg::IdConvert)->geometry().bottom() + 2);
        // The click point, two pixels below Convert, must fall on no control other than a group
        // box, so that the menu is the dialog's own.
        QVERIFY(Dlg().childAt(free) == nullptr || qobject_cast<QGroupBox *>(Dlg().childAt(free)));
        QContextMenuEvent event(QContextMenuEvent::Mouse, free, Dlg().mapToGlobal(free));
        QApplication::sendEvent(Dlg().childAt(free) ? Dlg().childAt(free) : m_dlg.get(), &event);

        QVERIFY(menuAnswer.Answered());
        QCOMPARE(entry, QStringLiteral("关于 Tavoline(&A)..."));
        // QTRY gives the About box time to open and be answered after the menu closes.
        QTRY_VERIFY(aboutAnswer.Answered());
        QCOMPARE(title, QStringLiteral("关于 Tavoline"));
        QCOMPARE(version, QStringLiteral("Tavoline Version 1.0"));
        QCOMPARE(button, QStringLiteral("确定"));
        QVERIFY(hasIcon);
        QVERIFY(Dlg().isVisible());
    }

    // The box is 235 by 55 dialog units, with OK at 178, 7 and 50 by 16, each converted with the
    // box's own font.
    void aboutBoxLayout()
    {
        CAboutBox box(m_dlg.get());
        const DialogTemplate layout(box.font());
        QCOMPARE(box.size(), layout.ToPixels(QSize(235, 55)));
        auto *ok = box.findChild<QPushButton *>(QStringLiteral("1"));
        QVERIFY(ok);
        QCOMPARE(ok->geometry(), layout.ToPixels(178, 7, 50, 16));
        QVERIFY(!box.windowIcon().isNull());
    }
};

// A full application is created because the dialog and its boxes need a GUI.
QTEST_MAIN(TestConverterDlg)
#include "tst_ConverterDlg.moc"
