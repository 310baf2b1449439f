// The bash completion of tavoline-convert, run by bash with the bash-completion library: every
// option the program's help lists, the fixed values, nothing after options that take a number or
// a colour, folders after --output-dir.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Without this file the whole test is skipped in initTestCase.
const QString Library = u"/usr/share/bash-completion/bash_completion"_s;

// What the completion offers for the command line words, the last being the word under the
// cursor; run in folder.
QStringList Offered(const QStringList &words, const QString &folder)
{
    // Each word is single-quoted for bash, and an embedded ' becomes '\'' (close the quote, an
    // escaped quote, reopen), so it's becomes 'it'\''s'.
    QString array;
    for (const QString &word : words)
        array += u" '"_s + QString(word).replace(u"'"_s, u"'\\''"_s) + u'\'';
    // The library and the completion file arrive as $1 and $2 after the "bash" that fills $0;
    // printf's %s survives arg(), which replaces only numbered markers such as %1.
    const QString script = uR"(source "$1"; source "$2"
COMP_WORDS=(%1); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}
_tavoline_convert
printf '%s\n' "${COMPREPLY[@]}")"_s.arg(array);
    QProcess bash;
    bash.setWorkingDirectory(folder);
    bash.start(u"bash"_s, {u"-c"_s, script, u"bash"_s, Library, QStringLiteral(TAVOLINE_COMPLETION)});
    // On a timeout the result is a single marker that matches no expected list, so the row fails.
    if (!bash.waitForFinished(30000))
        return {u"<bash did not finish>"_s};
    // Empty lines are dropped, so no reply gives an empty list; sorting makes the comparison
    // independent of order.
    QStringList offered = QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    offered.sort();
    return offered;
}

// Every option of tavoline-convert --help, short and long.
QStringList HelpOptions()
{
    QProcess program;
    // A failed or hung run gives an empty list, which the size check in offers_data rejects.
    program.start(QStringLiteral(TAVOLINE_CONVERT_PATH), {u"--help"_s});
    if (!program.waitForFinished(30000))
        return {};
    // Matches help lines that start with exactly two spaces: "  -m, --mode MODE" gives -m and
    // --mode, and a line with only a long option gives just that option.
    static const QRegularExpression option(u"^  (?:(-\\w), )?(--[\\w-]+)"_s,
                                           QRegularExpression::MultilineOption);
    QStringList options;
    for (const QRegularExpressionMatch &m :
         option.globalMatch(QString::fromUtf8(program.readAllStandardOutput()))) {
        if (!m.captured(1).isEmpty())
            options += m.captured(1);
        options += m.captured(2);
    }
    options.sort();
    return options;
}

} // namespace

class TestCompletion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void offers_data();
    void offers();

private:
    // The folder is the working directory for bash, and it is removed when the test object is
    // destroyed.
    QTemporaryDir m_dir;
};

void TestCompletion::initTestCase()
{
    // QSKIP in initTestCase skips every test function of the class.
    if (!QFile::exists(Library))
        QSKIP("no bash-completion library");
    QVERIFY(m_dir.isValid());
    // The folder and the empty file below are exactly what the folder and picture rows expect to
    // be offered.
    QVERIFY(QDir(m_dir.path()).mkdir(u"pics"_s));
    QFile picture(m_dir.filePath(u"photo.png"_s));
    // Opening for writing creates an empty file, which is closed when the QFile goes out of scope.
    QVERIFY(picture.open(QIODevice::WriteOnly));
}

void TestCompletion::offers_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("expected");
    const QStringList options = HelpOptions();
    // More than 20 options guards against an empty or failed help run making the first row pass
    // trivially.
    QVERIFY(options.size() > 20);
    QTest::newRow("options") << QStringList{u"tavoline-convert"_s, u"-"_s} << options;
    QTest::newRow("long options") << QStringList{u"tavoline-convert"_s, u"--no"_s}
                                  << QStringList{u"--no-fit"_s, u"--no-orientation"_s};
    QTest::newRow("modes") << QStringList{u"tavoline-convert"_s, u"-m"_s, u""_s}
                           << QStringList{u"ansi"_s, u"html"_s, u"table"_s, u"txt"_s};
    QTest::newRow("modes, long") << QStringList{u"tavoline-convert"_s, u"--mode"_s, u"t"_s}
                                 << QStringList{u"table"_s, u"txt"_s};
    QTest::newRow("frames") << QStringList{u"tavoline-convert"_s, u"--frames"_s, u""_s}
                            << QStringList{u"all"_s, u"first"_s};
    // After each of these options the completion must offer nothing, so the expected list is
    // empty.
    for (const char *takesValue :
         {"-W", "--width", "-H", "--height", "--fit", "--cell-aspect", "--background", "-f", "--fill", "-s",
          "--font-size", "-j", "--jobs", "--loops"})
        QTest::addRow("nothing after %s", takesValue)
            << QStringList{u"tavoline-convert"_s, QString::fromLatin1(takesValue), u""_s} << QStringList();
    QTest::newRow("folders after -d")
        << QStringList{u"tavoline-convert"_s, u"-d"_s, u""_s} << QStringList{u"pics"_s};
    QTest::newRow("folders after --output-dir")
        << QStringList{u"tavoline-convert"_s, u"--output-dir"_s, u""_s} << QStringList{u"pics"_s};
    QTest::newRow("pictures and folders")
        << QStringList{u"tavoline-convert"_s, u""_s} << QStringList{u"photo.png"_s, u"pics"_s};
}

void TestCompletion::offers()
{
    QFETCH(QStringList, words);
    QFETCH(QStringList, expected);
    // Each row runs bash once in the temporary folder and compares the sorted replies.
    QCOMPARE(Offered(words, m_dir.path()), expected);
}

QTEST_GUILESS_MAIN(TestCompletion)
#include "tst_Completion.moc"
