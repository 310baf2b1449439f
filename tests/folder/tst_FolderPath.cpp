/*
 * Tests three free functions: IsValidFolderName on a single path component, MakeFolderPath on a
 * whole path in check-only or create mode, and ValidateFolder, which adds message boxes around
 * them. init and cleanup give every data row a fresh temporary folder holding "existing", "file"
 * and a read-only "ro", so folders created by one row never affect another. Row paths write "%1"
 * for that folder and Resolve fills it in. The return codes checked are 0 for success, 1 for an
 * invalid path, 2 when creation fails, and -1 from ValidateFolder when its question is answered
 * No.
 */
#include "FolderPath.h"
#include "MessageBoxAnswerer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;

class TestFolderPath : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void isValidFolderName_data();
    void isValidFolderName();
    void makeFolderPath_data();
    void makeFolderPath();
    void validateFolder_data();
    void validateFolder();

private:
    // "%1" in a row's path stands for the row's own scratch folder.
    QString Resolve(const QString &pattern) const
    {
        // Works on a copy because QString::replace changes the string in place; every "%1" is
        // replaced, not just the first.
        return QString(pattern).replace(QStringLiteral("%1"), m_dir->path());
    }
    // "ro" is reached through this helper so that init and cleanup use the same path when changing
    // its permissions.
    QString RoPath() const { return m_dir->filePath(QStringLiteral("ro")); }

    // Each row gets a scratch folder holding a folder "existing", a file "file" and a read-only folder "ro".
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFolderPath::init()
{
    // init runs before every data row, so each row starts from its own new folder.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QDir dir(m_dir->path());
    QVERIFY(dir.mkdir(QStringLiteral("existing")));
    QVERIFY(dir.mkdir(QStringLiteral("ro")));
    // Opening for writing creates an empty file; the QFile closes it when it goes out of scope.
    QFile file(dir.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The owner can read and traverse "ro" but not write to it, so creating entries inside fails
    // for a non-root user.
    QVERIFY(QFile::setPermissions(RoPath(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
}

void TestFolderPath::cleanup()
{
    // Writable again, or the scratch folder could not be removed.
    QFile::setPermissions(RoPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Destroying the QTemporaryDir removes the scratch tree, which only works because "ro" was
    // made writable again just above.
    m_dir.reset();
}

void TestFolderPath::isValidFolderName_data()
{
    QTest::addColumn<QString>("component");
    QTest::addColumn<int>("expected");

    QTest::newRow("plain") << QStringLiteral("Pictures") << 1;
    QTest::newRow("inner space and dot") << QStringLiteral("my pictures.old") << 1;
    QTest::newRow("Chinese") << QStringLiteral("输出目录") << 1;
    QTest::newRow("other punctuation") << QStringLiteral("a-b_c(1)[2]{3}#%&+,;=@'~!") << 1;
    // Rejected components: empty, a leading or trailing space, tab or dot, and "." or "..". Dots
    // and spaces inside a name are accepted.
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("leading space") << QStringLiteral(" a") << 0;
    QTest::newRow("trailing space") << QStringLiteral("a ") << 0;
    QTest::newRow("leading tab") << QStringLiteral("\ta") << 0;
    QTest::newRow("trailing tab") << QStringLiteral("a\t") << 0;
    QTest::newRow("leading dot") << QStringLiteral(".a") << 0;
    QTest::newRow("trailing dot") << QStringLiteral("a.") << 0;
    QTest::newRow("dot") << QStringLiteral(".") << 0;
    QTest::newRow("dot dot") << QStringLiteral("..") << 0;
    // Each forbidden character placed between "a" and "b" makes one row named after the character;
    // for example '?' gives the row "holds ?" with the component "a?b".
    const QString forbidden = QStringLiteral("\"*/:<>?\\|");
    for (const QChar c : forbidden)
        QTest::addRow("holds %c", c.toLatin1()) << (QStringLiteral("a") + c + QStringLiteral("b")) << 0;
}

void TestFolderPath::isValidFolderName()
{
    QFETCH(QString, component);
    QFETCH(int, expected);
    // Compared as int, so the function must return exactly 1 or 0.
    QCOMPARE(IsValidFolderName(component), expected);
}

void TestFolderPath::makeFolderPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("checkOnly");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QStringList>("folders"); // must be folders afterwards
    QTest::addColumn<QStringList>("absent");  // must not exist afterwards
    QTest::addColumn<bool>("needsPermissions");

    const QStringList none;
    // The root already exists, so both modes return 0 and touch nothing.
    QTest::newRow("root, check") << "/" << true << 0 << none << none << false;
    QTest::newRow("root, create") << "/" << false << 0 << none << none << false;
    QTest::newRow("existing folder") << "%1/existing" << false << 0 << QStringList{u"existing"_s} << none
                                     << false;
    // Check-only mode accepts a nested new path with 0 but creates nothing: "new" must be absent
    // afterwards. Create mode makes every level.
    QTest::newRow("nested new, check")
        << "%1/new/deeper" << true << 0 << none << QStringList{u"new"_s} << false;
    QTest::newRow("nested new, create")
        << "%1/new/deeper" << false << 0 << QStringList{u"new"_s, u"new/deeper"_s} << none << false;
    QTest::newRow("below existing level")
        << "%1/existing/a/b" << false << 0 << QStringList{u"existing/a/b"_s} << none << false;
    QTest::newRow("Chinese names") << "%1/输出/图片" << false << 0 << QStringList{u"输出/图片"_s} << none
                                   << false;
    // An existing file at the path counts as success in both modes. A path whose parent is a file
    // passes the check but fails creation with 2.
    QTest::newRow("existing file, check") << "%1/file" << true << 0 << none << none << false;
    QTest::newRow("existing file, create") << "%1/file" << false << 0 << none << none << false;
    QTest::newRow("parent is a file, check") << "%1/file/sub" << true << 0 << none << none << false;
    QTest::newRow("parent is a file, create") << "%1/file/sub" << false << 2 << none << none << false;
    // Creating below the read-only folder fails with 2 and leaves nothing behind. This row is
    // skipped when running as root.
    QTest::newRow("read-only parent")
        << "%1/ro/sub" << false << 2 << none << QStringList{u"ro/sub"_s} << true;
    // Every syntax failure returns 1: an empty path, a relative path, "//", a trailing slash, an
    // empty middle component, or a bad component. The last row shows that create mode makes
    // nothing for such a path.
    QTest::newRow("empty") << "" << true << 1 << none << none << false;
    QTest::newRow("relative") << "new/deeper" << true << 1 << none << none << false;
    QTest::newRow("relative, create") << "new" << false << 1 << none << none << false;
    QTest::newRow("double slash at root") << "//" << true << 1 << none << none << false;
    QTest::newRow("trailing slash") << "%1/new/" << true << 1 << none << QStringList{u"new"_s} << false;
    QTest::newRow("empty component") << "%1/a//b" << true << 1 << none << QStringList{u"a"_s} << false;
    QTest::newRow("leading space") << "%1/ new" << true << 1 << none << none << false;
    QTest::newRow("trailing dot") << "%1/new." << true << 1 << none << none << false;
    QTest::newRow("dot dot") << "%1/existing/.." << true << 1 << none << none << false;
    QTest::newRow("question mark") << "%1/what?" << true << 1 << none << none << false;
    QTest::newRow("backslash") << "%1/a\\b" << true << 1 << none << none << false;
    QTest::newRow("invalid, create") << "%1/bad|name" << false << 1 << none << QStringList{u"bad|name"_s}
                                     << false;
}

void TestFolderPath::makeFolderPath()
{
    QFETCH(QString, path);
    QFETCH(bool, checkOnly);
    QFETCH(int, expected);
    QFETCH(QStringList, folders);
    QFETCH(QStringList, absent);
    QFETCH(bool, needsPermissions);
    // Root (effective uid 0) is not bound by permission bits, so the read-only rows could not fail
    // there.
    if (needsPermissions && geteuid() == 0)
        QSKIP("root ignores folder permissions");

    QCOMPARE(MakeFolderPath(Resolve(path), checkOnly), expected);
    for (const QString &folder : folders)
        QVERIFY2(QFileInfo(m_dir->filePath(folder)).isDir(), qPrintable(folder));
    for (const QString &name : absent)
        QVERIFY2(!QFileInfo::exists(m_dir->filePath(name)), qPrintable(name));
    // After every row "file" must still be a file, which shows no row removed it or replaced it
    // with a folder.
    QVERIFY(QFileInfo(m_dir->filePath(QStringLiteral("file"))).isFile());
}

void TestFolderPath::validateFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("answer"); // to the question, when one is asked
    QTest::addColumn<int>("expected");
    QTest::addColumn<QStringList>("messages"); // the boxes shown, in order
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<bool>("needsPermissions");

    const QStringList none;
    // Existing paths, including a file, return 0 with no box. Invalid ones return 1 after one
    // warning. A new path raises a question: Yes creates it and returns 0, No returns -1, and a
    // failed creation after Yes returns 2 after a second warning.
    QTest::newRow("root") << "/"
                          << "" << 0 << none << none << false;
    QTest::newRow("existing folder") << "%1/existing"
                                     << "" << 0 << none << none << false;
    QTest::newRow("existing file") << "%1/file"
                                   << "" << 0 << none << none << false;
    QTest::newRow("relative") << "relative/path"
                              << "" << 1 << QStringList{u"invalid"_s} << none << false;
    QTest::newRow("empty component") << "%1/a//b"
                                     << "" << 1 << QStringList{u"invalid"_s} << none << false;
    // The angle brackets make the path invalid, and the warning must show the tags literally; this
    // is why the format of each box is checked as PlainText below.
    QTest::newRow("markup shown as typed") << "%1/<b>x</b>"
                                           << "" << 1 << QStringList{u"invalid"_s} << none << false;
    QTest::newRow("new, Yes") << "%1/new/deeper"
                              << "Yes" << 0 << QStringList{u"question"_s}
                              << QStringList{u"new"_s, u"new/deeper"_s} << false;
    QTest::newRow("new, No") << "%1/new/deeper"
                             << "No" << -1 << QStringList{u"question"_s} << none << false;
    QTest::newRow("parent is a file, Yes")
        << "%1/file/sub"
        << "Yes" << 2 << QStringList{u"question"_s, u"failed"_s} << none << false;
    QTest::newRow("read-only parent, Yes")
        << "%1/ro/sub"
        << "Yes" << 2 << QStringList{u"question"_s, u"failed"_s} << none << true;
}

void TestFolderPath::validateFolder()
{
    QFETCH(QString, path);
    QFETCH(QString, answer);
    QFETCH(int, expected);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, folders);
    QFETCH(bool, needsPermissions);
    if (needsPermissions && geteuid() == 0)
        QSKIP("root ignores folder permissions");

    path = Resolve(path);
    QList<QMessageBox::StandardButton> answers;
    // Builds the answers in the order the boxes appear: Ok for each warning, and Yes or No for the
    // question according to the row.
    for (const QString &kind : messages)
        answers.append(kind != QLatin1String("question") ? QMessageBox::Ok
                       : answer == QLatin1String("Yes")  ? QMessageBox::Yes
                                                         : QMessageBox::No);
    MessageBoxAnswerer answerer(answers);
    // A parent widget for the boxes; the boxes' caption is taken from the application, as checked
    // next.
    QWidget owner;
    QCOMPARE(ValidateFolder(path, &owner), expected);

    // The boxes are captioned with the executable's base name, and the next check ties that name
    // to this test binary.
    const QString caption = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    QCOMPARE(caption, QStringLiteral("tst_FolderPath"));
    QCOMPARE(answerer.seen().size(), messages.size());
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const MessageBoxAnswerer::Seen &box = answerer.seen().at(i);
        const QString &kind = messages.at(i);
        QCOMPARE(box.caption, caption);
        QCOMPARE(box.format, Qt::PlainText);
        if (kind == QLatin1String("question")) {
            QCOMPARE(box.icon, QMessageBox::Question);
            QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
            QCOMPARE(box.text,
                     QStringLiteral("The folder:\n\n") + path +
                         QStringLiteral("\n\ndoes not exist. Do you want the folder to be created?"));
        } else {
            QCOMPARE(box.icon, QMessageBox::Warning);
            QCOMPARE(box.buttons, QMessageBox::Ok);
            QCOMPARE(box.text, QStringLiteral("The folder:\n\n") + path +
                                   (kind == QLatin1String("invalid")
                                        ? QStringLiteral("\n\nis invalid. Please reenter.")
                                        : QStringLiteral("\n\ncan not be created. Please double check.")));
        }
    }
    for (const QString &folder : folders)
        QVERIFY2(QFileInfo(m_dir->filePath(folder)).isDir(), qPrintable(folder));
    // Whenever the result is not 0, the target must not exist: nothing was created after No, after
    // a failure, or for an invalid path.
    if (expected != 0)
        QVERIFY(!QFileInfo::exists(path));
}

QTEST_MAIN(TestFolderPath)
#include "tst_FolderPath.moc"
