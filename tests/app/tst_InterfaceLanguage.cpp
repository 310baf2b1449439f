// The window's language: Chinese as written, English for a user whose first language is another.
// Every text a person reads in the main window, its menu and About box, the picture and folder
// choosers and the preview's messages is checked in both.
#include "BatchCommand.h"
#include "CAboutBox.h"
#include "CConverterDlg.h"
#include "CFolderDialog.h"
#include "COutputStatusBar.h"
#include "CReViewDlg.h"
#include "EventWait.h"
#include "FailureReason.h"
#include "InterfaceLanguage.h"
#include "ModalAnswer.h"
#include "PictureSelection.h"
#include "PreviewCommand.h"
#include "SinglePictureCommand.h"
#include "TestFiles.h"
#include "WebEngineStart.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {
// Milliseconds that each WaitUntil allows for the single conversion and for the batch to become
// idle.
constexpr int Timeout = 30000;

// This is true for code points in the listed ranges: the CJK blocks from 0x2E80 to 0x9FFF, the
// compatibility ideographs, the full-width forms and planes 2 and 3. For example, 中 (U+4E2D) is in
// the first range, so the full-width （ and ： count as Chinese too, while ASCII punctuation does
// not.
bool IsCjk(char32_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

bool HasCjk(const QString &text)
{
    // toUcs4 joins surrogate pairs into single code points, so characters in planes 2 and 3 are
    // tested whole and not as two halves.
    const QList<uint> characters = text.toUcs4();
    return std::any_of(characters.begin(), characters.end(), [](uint c) { return IsCjk(c); });
}

// Every text a person reads (or hears) on window and its children.
QStringList ShownTexts(QWidget *window)
{
    // The window title comes first. The window itself is added to its children below, so its own
    // tooltip and accessible texts are gathered as well.
    QStringList texts{window->windowTitle()};
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *w : std::as_const(widgets)) {
        // Every widget adds its tooltip and accessible name and description, whatever its type,
        // because a screen reader speaks these texts.
        texts << w->toolTip() << w->accessibleName() << w->accessibleDescription();
        // One visible text is taken per widget, by type: a label's text, a button's caption (radio
        // buttons and check boxes are QAbstractButton too), a group box title or a line edit's
        // placeholder.
        if (auto *label = qobject_cast<QLabel *>(w))
            texts << label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            texts << button->text();
        else if (auto *group = qobject_cast<QGroupBox *>(w))
            texts << group->title();
        else if (auto *edit = qobject_cast<QLineEdit *>(w))
            texts << edit->placeholderText();
    }
    // Widgets that lack one of these texts added empty strings, and they are dropped so that only
    // texts a person meets remain.
    texts.removeAll(QString());
    return texts;
}

// The caption of the control with this id. The id must name a button or a label, because the
// second cast is used without a check.
QString Text(const CConverterDlg &dlg, int id)
{
    QWidget *w = dlg.GetDlgItem(id);
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        return button->text();
    return qobject_cast<QLabel *>(w)->text();
}

// The text of the static that names the field with id.
QString Label(const CConverterDlg &dlg, int id)
{
    // The naming label is found by its buddy, the field it gives keyboard access to, not by its
    // place in the layout.
    for (QLabel *label : dlg.findChildren<QLabel *>()) {
        if (label->buddy() == dlg.GetDlgItem(id))
            return label->text();
    }
    // With no label for that id the result is empty, which then fails the comparison in everyText.
    return {};
}

QString GroupTitles(const CConverterDlg &dlg)
{
    QStringList titles;
    for (QGroupBox *box : dlg.findChildren<QGroupBox *>())
        titles << box->title();
    // Titles are joined with '|' so they fit in one map entry. They are split again later, and the
    // Chinese branch sorts them, so the order findChildren gives does not matter.
    return titles.join(u'|');
}

void RemoveTranslators()
{
    // Translators installed by InterfaceLanguage::Install are found as children of the
    // application. They are removed and deleted so the next test starts from the Chinese texts as
    // written.
    for (QTranslator *translator : qApp->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}
} // namespace

class TestInterfaceLanguage : public QObject
{
    Q_OBJECT

public:
    // QTEST_MAIN calls initMain before it constructs the application, so StartWebEngineTest runs
    // before any widget exists.
    static void initMain() { StartWebEngineTest(); }

private:
    // Holds pic.png and the empty folder made in initTestCase, shared by every test in the class.
    QTemporaryDir m_dir;

    // What the user reads in every part of the window, gathered by using it.
    QStringList UseEverything(QMap<QString, QString> &named)
    {
        // A new dialog is made on each call, so it is built under whatever translators are
        // installed at that moment.
        CConverterDlg dlg;
        dlg.show();
        // Each failing step returns an empty list, and the callers treat that as a failure through
        // QVERIFY(!texts.isEmpty()).
        if (!QTest::qWaitForWindowExposed(&dlg))
            return {};
        QStringList texts = ShownTexts(&dlg);
        // The status is read before any command runs, so it records the ready text.
        named[QStringLiteral("ready")] = dlg.StatusText();
        // Keys are the decimal ids, the same way the expected table in everyText names them.
        for (const int id : {CConverterDlg::IdConvert, CConverterDlg::IdBatch, CConverterDlg::IdModeHtml,
                             CConverterDlg::IdModeTable, CConverterDlg::IdModeTxt, CConverterDlg::IdPreview,
                             CConverterDlg::IdAllFrames})
            named[QString::number(id)] = Text(dlg, id);
        for (const int id :
             {CConverterDlg::IdPicturePath, CConverterDlg::IdSourceFolder, CConverterDlg::IdFill,
              CConverterDlg::IdFontSize, CConverterDlg::IdOutputWidth, CConverterDlg::IdOutputFolder})
            named[QStringLiteral("label ") + QString::number(id)] = Label(dlg, id);
        named[QStringLiteral("groups")] = GroupTitles(dlg);

        // The status texts of the commands.
        const auto status = [&](const QString &name) {
            named[name] = dlg.StatusText();
            texts << dlg.StatusText();
        };
        // Convert and Batch are pressed before any picture or folder is chosen, to draw out the
        // "no picture" and "no folder" messages. The later steps remove those conditions.
        qobject_cast<QPushButton *>(dlg.GetDlgItem(CConverterDlg::IdConvert))->click();
        status(QStringLiteral("no picture"));
        qobject_cast<QPushButton *>(dlg.GetDlgItem(CConverterDlg::IdBatch))->click();
        status(QStringLiteral("no folder"));
        const QString picture = m_dir.filePath(QStringLiteral("pic.png"));
        // Any result other than 1 means the picture was not taken, and the run ends.
        if (SelectPictureAndWait(dlg, picture) != 1)
            return {};
        named[QStringLiteral("info")] = Text(dlg, CConverterDlg::IdInfo);
        texts << named[QStringLiteral("info")];
        // Each step clears one refusal so the next one shows. First the fill is emptied with a
        // picture chosen, then it is set to "0" with width "0", and then the width is cleared so
        // the conversion runs.
        qobject_cast<QLineEdit *>(dlg.GetDlgItem(CConverterDlg::IdFill))->clear();
        qobject_cast<QPushButton *>(dlg.GetDlgItem(CConverterDlg::IdConvert))->click();
        status(QStringLiteral("empty fill"));
        qobject_cast<QLineEdit *>(dlg.GetDlgItem(CConverterDlg::IdFill))->setText(QStringLiteral("0"));
        qobject_cast<QLineEdit *>(dlg.GetDlgItem(CConverterDlg::IdOutputWidth))->setText(QStringLiteral("0"));
        qobject_cast<QPushButton *>(dlg.GetDlgItem(CConverterDlg::IdConvert))->click();
        status(QStringLiteral("width 0"));
        qobject_cast<QLineEdit *>(dlg.GetDlgItem(CConverterDlg::IdOutputWidth))->clear();
        qobject_cast<QPushButton *>(dlg.GetDlgItem(CConverterDlg::IdConvert))->click();
        // The conversion finishes asynchronously, so the status is read only once it is idle.
        if (!WaitUntil([&] { return dlg.Conversion()->IsIdle(); }, Timeout))
            return {};
        status(QStringLiteral("converted"));
        // After a conversion the status bar may hold further widgets, and their texts are gathered
        // too.
        texts << ShownTexts(dlg.StatusBar());
        // Source and output both point at the empty folder, so the batch has no pictures and ends
        // quickly.
        dlg.SetSourceFolder(m_dir.filePath(QStringLiteral("empty")));
        dlg.SetOutputFolder(m_dir.filePath(QStringLiteral("empty")));
        dlg.UpdateData(false);
        qobject_cast<QPushButton *>(dlg.GetDlgItem(CConverterDlg::IdBatch))->click();
        // The caption changes when the batch has ended.
        if (!WaitUntil(
                [&] {
                    // Being idle is not enough, because the caption changes only after the batch
                    // has ended. The wait also needs the caption to differ from the one recorded
                    // at start under "1005".
                    return dlg.Batch()->IsIdle() &&
                           Text(dlg, CConverterDlg::IdBatch) != named[QStringLiteral("1005")];
                },
                Timeout))
            return {};
        status(QStringLiteral("batch done"));
        // The counts are given directly, because the empty folder yields none. The expected "1
        // converted, 2 failed, 3 skipped" shows that the argument order is converted, failed,
        // skipped.
        named[QStringLiteral("batch counts")] = BatchCommand::EndText(BatchCounts{1, 2, 3});
        texts << named[QStringLiteral("batch counts")];
        named[QStringLiteral("after batch")] = Text(dlg, CConverterDlg::IdBatch);
        texts << Text(dlg, CConverterDlg::IdBatch);

        // The menu and the About box.
        ModalAnswer<QMenu> menu(
            [&](QMenu *shown) {
                for (QAction *action : shown->actions())
                    texts << action->text();
                // The first action's text is recorded as the menu's name, and every action's text
                // goes into texts.
                named[QStringLiteral("menu")] = shown->actions().value(0)->text();
                shown->close();
            },
            ModalAnswer<QMenu>::Popup);
        // A keyboard-reason context menu event at (5, 5) is sent straight to the dialog, so the
        // menu opens with no mouse. ModalAnswer's Popup mode catches the menu and closes it.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), dlg.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&dlg, &event);
        if (!menu.Answered())
            return {};
        // The About box is only constructed, never shown, because its texts exist once it is
        // built.
        CAboutBox about(&dlg);
        texts << ShownTexts(&about);
        named[QStringLiteral("about")] = about.windowTitle();

        // The picture chooser and the folder choosers.
        ModalAnswer<QFileDialog> pictures([&](QFileDialog *chooser) {
            texts << chooser->nameFilters();
            // The text up to the first '(' is kept, so a filter such as "Pictures (…)" becomes
            // "Pictures " with its trailing space, as the expected table has it.
            named[QStringLiteral("filter")] = chooser->nameFilters().value(0).section(u'(', 0, 0);
            chooser->reject();
        });
        qobject_cast<QPushButton *>(dlg.GetDlgItem(CConverterDlg::IdChoosePicture))->click();
        // Each folder button gets its own ModalAnswer. The chooser's title is stored under the
        // button id, and its OK button is found by the object name "1".
        for (const int id : {CConverterDlg::IdChooseSource, CConverterDlg::IdChooseOutput}) {
            ModalAnswer<CFolderDialog> folders([&](CFolderDialog *chooser) {
                texts << ShownTexts(chooser);
                named[QStringLiteral("chooser ") + QString::number(id)] = chooser->windowTitle();
                named[QStringLiteral("OK")] = chooser->findChild<QPushButton *>(QStringLiteral("1"))->text();
                chooser->reject();
            });
            qobject_cast<QPushButton *>(dlg.GetDlgItem(id))->click();
            if (!folders.Answered())
                return {};
        }

        // The preview's window and messages.
        CReViewDlg preview(&dlg);
        // Messages that are hard to bring about are added directly, with placeholder arguments, so
        // the English check covers them as well.
        texts << ShownTexts(&preview) << CReViewDlg::WorkingText() << CReViewDlg::TerminatedText()
              << PreviewCommand::TooLargeText(QStringLiteral("reason")) << PreviewCommand::SandboxText()
              << PreviewCommand::FailureText(DecodeFailure::Damaged)
              << CConverterDlg::NotOpenedText(QStringLiteral("/tmp"));
        named[QStringLiteral("preview")] = preview.windowTitle();
        named[QStringLiteral("working")] = CReViewDlg::WorkingText();
        texts.removeAll(QString());
        return texts;
    }

private slots:
    void initTestCase()
    {
        // The 2 x 1 picture is why the expected info reads "2 * 1". The empty folder serves the
        // batch in UseEverything.
        QVERIFY(m_dir.isValid());
        QVERIFY(TestFiles::SavePicture(m_dir.filePath(QStringLiteral("pic.png")), 2, 1));
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("empty")));
    }
    // Runs after each test function, and after each of its data rows, so a language installed by
    // one row never leaks into the next.
    void cleanup() { RemoveTranslators(); }

    // The first of the user's languages decides.
    void firstLanguageDecides_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<bool>("english");
        QTest::newRow("en_US") << QLocale(QStringLiteral("en_US")).uiLanguages() << true;
        QTest::newRow("de_DE") << QLocale(QStringLiteral("de_DE")).uiLanguages() << true;
        QTest::newRow("zh_CN") << QLocale(QStringLiteral("zh_CN")).uiLanguages() << false;
        QTest::newRow("zh_TW") << QLocale(QStringLiteral("zh_TW")).uiLanguages() << false;
        // The C locale, POSIX and an empty list are not English, so they keep the Chinese.
        QTest::newRow("C") << QLocale::c().uiLanguages() << false;
        QTest::newRow("POSIX") << QStringList{QStringLiteral("POSIX")} << false;
        QTest::newRow("none") << QStringList() << false;
        // Only the first entry counts, so the same two languages give opposite results when
        // swapped.
        QTest::newRow("English before Chinese")
            << QStringList{QStringLiteral("en-GB"), QStringLiteral("zh-CN")} << true;
        QTest::newRow("Chinese before English")
            << QStringList{QStringLiteral("zh-CN"), QStringLiteral("en")} << false;
    }
    void firstLanguageDecides()
    {
        QFETCH(QStringList, languages);
        QFETCH(bool, english);
        QCOMPARE(InterfaceLanguage::IsEnglish(languages), english);
    }

    // Under an English locale nothing a person reads is Chinese, and the controls say what they
    // do in short words that fit them; Chinese locales and the C locale keep every Chinese text.
    void everyText_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("ok"); // Qt's own standard button, in the desktop's language
        QTest::newRow("en_US") << QStringLiteral("en_US") << true << QStringLiteral("OK");
        QTest::newRow("de_DE") << QStringLiteral("de_DE") << true << QStringLiteral("OK");
        QTest::newRow("zh_CN") << QStringLiteral("zh_CN") << false << QStringLiteral("确定");
        QTest::newRow("C") << QStringLiteral("C") << false << QStringLiteral("OK");
    }
    void everyText()
    {
        QFETCH(QString, locale);
        QFETCH(bool, english);
        QFETCH(QString, ok);
        // Install returns whether it chose English. de_DE gets English because its first language
        // is not Chinese.
        QCOMPARE(InterfaceLanguage::Install(*qApp, QLocale(locale).uiLanguages()), english);
        QMap<QString, QString> named;
        const QStringList texts = UseEverything(named);
        QVERIFY(!texts.isEmpty());

        // Each key maps to a pair of (Chinese, English), and the row's english flag picks which
        // one must match.
        const QMap<QString, std::pair<QString, QString>> expected = {
            {QStringLiteral("1002"), {QStringLiteral("转换(&F)"), QStringLiteral("Convert (&F)")}},
            {QStringLiteral("1005"), {QStringLiteral("转换(&D)"), QStringLiteral("Convert (&D)")}},
            {QStringLiteral("1014"), {QStringLiteral("预览(&V)"), QStringLiteral("Pre&view")}},
            {QStringLiteral("1017"), {QStringLiteral("全部帧"), QStringLiteral("All frames")}},
            {QStringLiteral("1006"), {QStringLiteral("生成HTML"), QStringLiteral("HTML")}},
            {QStringLiteral("1007"),
             {QStringLiteral("生成HTML（表格样式）"), QStringLiteral("HTML (table)")}},
            {QStringLiteral("1013"), {QStringLiteral("生成TXT"), QStringLiteral("Text")}},
            {QStringLiteral("label 1000"), {QStringLiteral("图片路径:"), QStringLiteral("Path:")}},
            {QStringLiteral("label 1003"), {QStringLiteral("图片路径:"), QStringLiteral("Path:")}},
            {QStringLiteral("label 1008"), {QStringLiteral("填充字符"), QStringLiteral("Fill")}},
            {QStringLiteral("label 1011"), {QStringLiteral("字体大小"), QStringLiteral("Font px")}},
            {QStringLiteral("label 1016"), {QStringLiteral("输出宽度"), QStringLiteral("Width")}},
            {QStringLiteral("label 1009"),
             {QStringLiteral("批量转换时输出到文件夹:"), QStringLiteral("Output folder:")}},
            {QStringLiteral("ready"), {QStringLiteral("就绪!"), QStringLiteral("Ready")}},
            {QStringLiteral("no picture"),
             {QStringLiteral("请先选择图片!"), QStringLiteral("Choose a picture first!")}},
            {QStringLiteral("no folder"),
             {QStringLiteral("请先选择图片所在路径!"),
              QStringLiteral("Choose the folder of pictures first!")}},
            {QStringLiteral("empty fill"),
             {QStringLiteral("填充字符不能为空!"), QStringLiteral("The fill character is empty!")}},
            {QStringLiteral("width 0"),
             {QStringLiteral("输出宽度必须大于0!"), QStringLiteral("The width must be more than 0!")}},
            {QStringLiteral("converted"),
             {QStringLiteral("pic.png 转换完成!"), QStringLiteral("pic.png: converted")}},
            {QStringLiteral("batch done"),
             {QStringLiteral("批量转换完毕!"), QStringLiteral("All pictures converted")}},
            {QStringLiteral("batch counts"),
             {QStringLiteral("批量转换完毕! 已转换 1 个, 失败 2 个, 跳过 3 个"),
              QStringLiteral("Batch finished: 1 converted, 2 failed, 3 skipped")}},
            {QStringLiteral("after batch"), {QStringLiteral("转换"), QStringLiteral("Convert")}},
            {QStringLiteral("info"),
             {QStringLiteral("大小: 2 * 1, 格式: image/png"),
              QStringLiteral("Size: 2 * 1, format: image/png")}},
            {QStringLiteral("menu"),
             {QStringLiteral("关于 Tavoline(&A)..."), QStringLiteral("&About Tavoline...")}},
            {QStringLiteral("about"), {QStringLiteral("关于 Tavoline"), QStringLiteral("About Tavoline")}},
            {QStringLiteral("filter"), {QStringLiteral("图片文件 "), QStringLiteral("Pictures ")}},
            {QStringLiteral("chooser 1004"), {QStringLiteral("路径选择"), QStringLiteral("Choose a folder")}},
            {QStringLiteral("chooser 1010"), {QStringLiteral("路径选择"), QStringLiteral("Choose a folder")}},
            {QStringLiteral("preview"), {QStringLiteral("预览"), QStringLiteral("Preview")}},
            {QStringLiteral("working"),
             {QStringLiteral("正在生成预览..."), QStringLiteral("Making the preview...")}},
        };
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            // The missing key is printed, which exposes a step in UseEverything that never ran.
            QVERIFY2(named.contains(it.key()), qPrintable(it.key()));
            QCOMPARE(named.value(it.key()), english ? it->second : it->first);
        }
        // The OK caption comes from Qt's own standard button in the desktop's language, not from
        // the program's choice, so C shows "OK" and zh_CN shows "确定".
        QCOMPARE(named.value(QStringLiteral("OK")), ok);
        if (english) {
            // In English every gathered text must be free of Chinese, and a failure prints the
            // offending text.
            for (const QString &text : texts)
                QVERIFY2(!HasCjk(text), qPrintable(text));
            // The English group titles are not fixed here; the check requires only that there are
            // three of them.
            QCOMPARE(named.value(QStringLiteral("groups")).split(u'|').size(), qsizetype(3));
        } else {
            QStringList groups = named.value(QStringLiteral("groups")).split(u'|');
            groups.sort();
            QStringList chinese{QStringLiteral("转换单个文件"), QStringLiteral("转换多个文件"),
                                QStringLiteral("设置")};
            chinese.sort();
            QCOMPARE(groups, chinese);
        }
    }

    // Why a conversion failed, by kind: in Chinese, or in the command line's words in English.
    void failureReasonsByKind_data()
    {
        QTest::addColumn<DecodeFailure>("kind");
        QTest::addColumn<QString>("chinese");
        QTest::addColumn<QString>("english");
        const auto row = [](const char *name, DecodeFailure kind, const QString &chinese) {
            // The English expectation is taken from DecodeFailureText::For, the wording the
            // command line uses, so the window and the command line must agree.
            QTest::newRow(name) << kind << chinese << DecodeFailureText::For(kind);
        };
        row("missing", DecodeFailure::Missing, QStringLiteral("文件不存在"));
        row("not a picture", DecodeFailure::NotAPicture, QStringLiteral("不是图片"));
        row("too large", DecodeFailure::TooLarge, QStringLiteral("图片太大, 内存不足"));
        row("too many pixels", DecodeFailure::TooManyPixels, QStringLiteral("像素太多"));
        row("damaged", DecodeFailure::Damaged, QStringLiteral("图片已损坏"));
        row("cancelled", DecodeFailure::Cancelled, QStringLiteral("已取消"));
        row("out of memory", DecodeFailure::OutOfMemory, QStringLiteral("内存不足"));
        row("unsupported", DecodeFailure::Unsupported, QStringLiteral("不支持的图片"));
        row("unreadable", DecodeFailure::Unreadable, QStringLiteral("无法读取图片"));
        row("writing the output", DecodeFailure::Unwritable, QStringLiteral("无法写入输出文件"));
        // None has no decoding reason of its own and shares the wording used for a failed write,
        // in both languages.
        QTest::newRow("no decoding kind") << DecodeFailure::None << QStringLiteral("无法写入输出文件")
                                          << QStringLiteral("cannot write the output");
    }
    void failureReasonsByKind()
    {
        QFETCH(DecodeFailure, kind);
        QFETCH(QString, chinese);
        QFETCH(QString, english);
        // An empty English text would let a missing translation match, so each kind must have one.
        QVERIFY(!english.isEmpty());
        QCOMPARE(FailureReason::For(kind), chinese);
        // The Chinese is checked first, before Install. cleanup has removed any earlier
        // translator, so each row starts in Chinese.
        QCOMPARE(PreviewCommand::FailureText(kind), QStringLiteral("无法预览此图片: %1。").arg(chinese));
        QVERIFY(InterfaceLanguage::Install(*qApp, QLocale(QStringLiteral("en_US")).uiLanguages()));
        QCOMPARE(FailureReason::For(kind), english);
        // The reason is wrapped in the preview's sentence, for example "Cannot preview the
        // picture: cannot write the output.".
        QCOMPARE(PreviewCommand::FailureText(kind),
                 QStringLiteral("Cannot preview the picture: %1.").arg(english));
    }

    // The locale the test runs under, as the program reads it (set by the test's registrations).
    void systemLocale()
    {
        // The test runs only when the environment names the expected language. "en" means English,
        // and any other value means Chinese.
        const QString expected = qEnvironmentVariable("TAVOLINE_EXPECT_LANGUAGE");
        if (expected.isEmpty())
            QSKIP("run by CTest under LANG=en_US.UTF-8, zh_CN.UTF-8 and C.UTF-8");
        // Install is called with no language list, so the result depends on the environment the
        // test was started in.
        QCOMPARE(InterfaceLanguage::Install(*qApp), expected == u"en");
        QMap<QString, QString> named;
        const QStringList texts = UseEverything(named);
        QVERIFY(!texts.isEmpty());
        // Some Chinese must appear among the texts exactly when the language is not English.
        const bool anyCjk = std::any_of(texts.begin(), texts.end(), HasCjk);
        QCOMPARE(anyCjk, expected != u"en");
        QCOMPARE(named.value(QStringLiteral("1002")),
                 expected == u"en" ? QStringLiteral("Convert (&F)") : QStringLiteral("转换(&F)"));
    }
};

QTEST_MAIN(TestInterfaceLanguage)
#include "tst_InterfaceLanguage.moc"
