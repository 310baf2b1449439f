// How tavoline starts: a PICTURE or FOLDER argument opens as dropping it on the window does, and
// the real program answers --help and --version, and refuses to start without a display, before
// any window system is touched.
#include "CConverterApp.h"
#include "CConverterDlg.h"
#include "PictureSelection.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
// What the window shows after a start argument or a drop.
struct Fields
{
    QString picture;
    QString info;
    QString source;
    QString output;
    bool operator==(const Fields &) const = default;
};

// Reads the four texts by item id; each cast expects that id to name a line edit, or for the info
// item a label.
Fields Seen(const CConverterDlg &dlg)
{
    return {qobject_cast<QLineEdit *>(dlg.GetDlgItem(CConverterDlg::IdPicturePath))->text(),
            qobject_cast<QLabel *>(dlg.GetDlgItem(CConverterDlg::IdInfo))->text(),
            qobject_cast<QLineEdit *>(dlg.GetDlgItem(CConverterDlg::IdSourceFolder))->text(),
            qobject_cast<QLineEdit *>(dlg.GetDlgItem(CConverterDlg::IdOutputFolder))->text()};
}

// Drops path on the window as a file manager does.
void Drop(CConverterDlg &dlg, const QString &path)
{
    // The events keep only a pointer to this data, which is enough because sendEvent delivers each
    // event before it returns.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    // Any point inside the window will do; the drag-enter goes first, so the window sees the same
    // order of events a file manager produces.
    const QPoint at(40, 40);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dlg, &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dlg, &drop);
}

struct Run
{
    // Stays -1 when the program does not end normally in time, so a hang or a crash fails any
    // expected exit code.
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the real program with no display in its environment, apart from what extra sets.
Run Start(const QStringList &arguments, const QStringList &extra = {})
{
    // Starts from the test's own environment, so variables such as HOME still pass through.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With all three removed, the program sees neither a display nor a chosen Qt platform.
    for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s}) {
        environment.remove(name);
    }
    for (const QString &setting : extra) {
        // The name is cut at the first '=': "DISPLAY=" sets DISPLAY to an empty value, and
        // "QT_QPA_PLATFORM=offscreen" sets offscreen.
        environment.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TAVOLINE_PROGRAM), arguments);
    Run run;
    // A crash gives CrashExit, and a run longer than 60 seconds makes the wait fail; either way
    // the code stays -1.
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit) {
        run.code = process.exitCode();
    } else {
        // The process is killed and waited for before the QProcess is destroyed; whatever it wrote
        // is still read below.
        process.kill();
        process.waitForFinished();
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
} // namespace

class TestStartArguments : public QObject
{
    Q_OBJECT

private:
    // Every fixture lives here, and the folder is removed together with the test object.
    QTemporaryDir m_dir;
    QString Path(const QString &name) const { return m_dir.filePath(name); }

    void MakePicture(const QString &name)
    {
        // A solid 3×2 image is enough, because the content never matters, only that the file is a
        // readable PNG.
        QImage image(3, 2, QImage::Format_RGB32);
        image.fill(qRgb(10, 20, 30));
        QVERIFY(image.save(Path(name)));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        MakePicture(u"pic.png"_s);
        MakePicture(u"second.png"_s);
        QFile text(Path(u"notes.txt"_s));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture\n");
        text.close();
        QVERIFY(QDir(m_dir.path()).mkpath(u"folder"_s));
        // Relative arguments start at the current folder, as from a shell.
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }

    void argumentOpensAsADrop_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("dropped"); // what a file manager would drop for them
        QTest::addColumn<QString>("picture"); // expected picture, relative to the folder
        QTest::addColumn<QString>("folder");  // expected batch folder, relative to the folder

        // A null string in the picture or folder column means the window must show no picture or
        // no batch folder.
        const QString none;
        QTest::newRow("picture") << QStringList{u"pic.png"_s} << u"pic.png"_s << u"pic.png"_s << none;
        QTest::newRow("picture, absolute")
            << QStringList{Path(u"pic.png"_s)} << u"pic.png"_s << u"pic.png"_s << none;
        // cleanPath turns folder/../pic.png into pic.png, so this row expects the same picture as
        // the plain one.
        QTest::newRow("picture, winding path")
            << QStringList{u"folder/../pic.png"_s} << u"pic.png"_s << u"pic.png"_s << none;
        QTest::newRow("folder") << QStringList{u"folder"_s} << u"folder"_s << none << u"folder"_s;
        QTest::newRow("folder with slash") << QStringList{u"folder/"_s} << u"folder"_s << none << u"folder"_s;
        QTest::newRow("current folder") << QStringList{u"."_s} << u"."_s << none << u"."_s;
        QTest::newRow("several, first taken")
            << QStringList{u"second.png"_s, u"pic.png"_s} << u"second.png"_s << u"second.png"_s << none;
        // Here and for the missing file, StartPath still succeeds with no error; only the window
        // declines the path.
        QTest::newRow("not a picture") << QStringList{u"notes.txt"_s} << u"notes.txt"_s << none << none;
        QTest::newRow("missing") << QStringList{u"gone.png"_s} << u"gone.png"_s << none << none;
        QTest::newRow("after --") << QStringList{u"--"_s, u"pic.png"_s} << u"pic.png"_s << u"pic.png"_s
                                  << none;
    }
    void argumentOpensAsADrop()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, dropped);
        QFETCH(QString, picture);
        QFETCH(QString, folder);

        QString path;
        QString error;
        // The list includes the program name, as argv does. A result of 1 lets the start go on,
        // with path set to the argument taken.
        QCOMPARE(CConverterApp::StartPath(QStringList{u"tavoline"_s} + arguments, path, error), 1);
        QCOMPARE(error, QString());
        CConverterDlg started;
        // A file is read on a worker, taken or not once the answer comes.
        QCOMPARE(started.OpenPath(path), QFileInfo(path).isFile() || !folder.isEmpty() ? 1 : 0);
        // Both windows pass through FinishPictureRead before their fields are compared, so the
        // started and the dropped window end in the same state.
        FinishPictureRead(started);

        CConverterDlg droppedOn;
        droppedOn.show();
        // Cleaning makes "." the temporary folder itself and strips nothing else, matching what a
        // file manager would hand over.
        Drop(droppedOn, QDir::cleanPath(Path(dropped)));
        FinishPictureRead(droppedOn);

        const Fields seen = Seen(started);
        // For example, the "picture, winding path" row expects <tmp>/pic.png in absolute, clean
        // form.
        QCOMPARE(seen.picture, picture.isEmpty() ? QString() : QDir::cleanPath(Path(picture)));
        // The info label is filled exactly when a picture has been taken.
        QCOMPARE(seen.info.isEmpty(), picture.isEmpty());
        QCOMPARE(seen.source, folder.isEmpty() ? QString() : QDir::cleanPath(Path(folder)));
        // The output folder follows the source folder, so both are empty unless a folder was
        // opened.
        QCOMPARE(seen.output, seen.source);
        QVERIFY(seen == Seen(droppedOn));
        QCOMPARE(started.PicturePath(), droppedOn.PicturePath());
        QCOMPARE(started.GetSourceFolder(), droppedOn.GetSourceFolder());
    }

    void noArgumentOpensNothing()
    {
        // Preset so the test shows that StartPath clears the path when no argument is given.
        QString path = u"left over"_s;
        QString error;
        QCOMPARE(CConverterApp::StartPath({u"tavoline"_s}, path, error), 1);
        QCOMPARE(path, QString());
    }

    void unknownOptionIsAUsageError()
    {
        QString path;
        QString error;
        // A result of 0 marks a usage error, and the message must name the refused option.
        QCOMPARE(CConverterApp::StartPath({u"tavoline"_s, u"--colour"_s, u"pic.png"_s}, path, error), 0);
        QVERIFY2(error.contains(u"colour"_s), qPrintable(error));
    }

    void program_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("out"); // start of standard output
        QTest::addColumn<QByteArray>("err"); // start of standard error

        // This is only the start of the message, because the suggested command goes on and stderr
        // is matched with contains.
        const QByteArray noDisplay =
            "Tavoline is a desktop program and no display is available (neither DISPLAY "
            "nor WAYLAND_DISPLAY is set).\n"
            "Run it from a desktop session, or under a virtual display: xvfb-run -a ";
        QTest::newRow("no display") << QStringList{} << QStringList{} << 1 << QByteArray() << noDisplay;
        QTest::newRow("no display, picture")
            << QStringList{u"pic.png"_s} << QStringList{} << 1 << QByteArray() << noDisplay;
        // An empty DISPLAY counts as no display at all.
        QTest::newRow("empty DISPLAY")
            << QStringList{} << QStringList{u"DISPLAY="_s} << 1 << QByteArray() << noDisplay;
        // The usage line repeats the program path it was started with, which here is
        // TAVOLINE_PROGRAM.
        QTest::newRow("help") << QStringList{u"--help"_s} << QStringList{} << 0
                              << QByteArray("Usage: " TAVOLINE_PROGRAM " [options] [PICTURE|FOLDER]\n")
                              << QByteArray();
        QTest::newRow("help, short") << QStringList{u"-h"_s} << QStringList{} << 0 << QByteArray("Usage: ")
                                     << QByteArray();
        QTest::newRow("version") << QStringList{u"--version"_s} << QStringList{} << 0
                                 << QByteArray("tavoline 1.0\nCopyright (c) ") << QByteArray();
        // A platform chosen passes the display check: Qt starts, and the unknown option is refused
        // before any window opens.
        QTest::newRow("platform argument")
            << QStringList{u"-platform"_s, u"offscreen"_s, u"--colour"_s} << QStringList{} << 2
            << QByteArray() << QByteArray("tavoline: Unknown option 'colour'.\n");
        // The real program exits 2 on an unknown option, where StartPath alone returns 0.
        QTest::newRow("platform variable")
            << QStringList{u"--colour"_s} << QStringList{u"QT_QPA_PLATFORM=offscreen"_s} << 2 << QByteArray()
            << QByteArray("tavoline: Unknown option 'colour'.\n");
    }
    void program()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(int, code);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);

        const Run run = Start(arguments, environment);
        // Is -1 when the run timed out or crashed, which no row expects.
        QCOMPARE(run.code, code);
        QVERIFY2(run.out.startsWith(out), run.out.constData());
        // Qt may add its own notes (a missing runtime folder) after the program's message.
        QVERIFY2(err.isEmpty() ? !run.err.contains("tavoline") : run.err.contains(err), run.err.constData());
    }

    void versionNamesTheLicence()
    {
        const Run run = Start({u"--version"_s});
        // The version output goes on past the lines checked in program(), and this line must
        // follow a newline.
        QVERIFY2(run.out.contains("\nLicense MIT: "), run.out.constData());
    }

    // The message is the one scripts/run gives, so both ways of starting say the same.
    void noDisplayMessageMatchesTheRunScript()
    {
        // With no arguments and no display, stderr opens with the no-display message.
        const Run run = Start({});
        QFile script(QStringLiteral(TAVOLINE_SOURCE_DIR "/scripts/run"));
        QVERIFY(script.open(QIODevice::ReadOnly));
        const QByteArray text = script.readAll();
        // Only the first line is compared; with no newline at all, indexOf gives -1 and left takes
        // the whole output.
        const QByteArray first = run.err.left(run.err.indexOf('\n'));
        QVERIFY(!first.isEmpty());
        // The script must echo that exact line in double quotes.
        QVERIFY2(text.contains("echo \"" + first + "\""), first.constData());
    }
};

// Supplies main, creates the application object the dialogs need, and runs the slots in the order
// they are declared.
QTEST_MAIN(TestStartArguments)
#include "tst_StartArguments.moc"
