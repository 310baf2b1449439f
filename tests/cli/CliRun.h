#pragma once
// What the command-line suites share: the program run as a user runs it, in a folder of its own, and
// the small pictures and texts they compare with.
#include "OrientedPictures.h"
#include "TestFiles.h"
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace CliTesting {

using namespace Qt::StringLiterals;

using TestFiles::Crlf;
using TestFiles::ReadAll;

struct Run
{
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// One row of a black pixel and then a white one: the smallest picture that shows every part
// of each format.
inline void SavePicture(const QString &path, const char *format = nullptr, int width = 2, int height = 1)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    }
    QVERIFY(image.save(path, format));
}

inline void SaveText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), text.size());
}

inline QByteArray HtmlText(int lineHeight, int fontSize, const QByteArray &fill)
{
    return "<font style=\"line-height:" + QByteArray::number(lineHeight) +
           "%;font-size:" + QByteArray::number(fontSize) + "px;\">\n<Font Color = \"#000000\">" + fill +
           "</Font><Font Color = \"#FFFFFF\">" + fill + "</Font>\n<br>\n</font>\n";
}

// Standard error without the summary line that closes runs of more than one picture.
inline QByteArray WithoutSummary(const QByteArray &err)
{
    static const QRegularExpression summary(
        u"^tavoline-convert: \\d+ converted, \\d+ failed, \\d+ skipped, \\d+ bytes written, \\d+\\.\\d\\d s\n"_s,
        QRegularExpression::MultilineOption);
    return QString::fromUtf8(err).remove(summary).toUtf8();
}

inline const QByteArray TableText =
    "<table cellspacing=0 border=0>\n<tr style=\"height:2px;\">\n"
    "<td bgcolor=\"#000000\"></td><td bgcolor=\"#FFFFFF\"></td>\n</tr>\n</table>\n";

// Runs the program in folder with arguments; standard input is empty unless given. code is -1
// when it did not end normally.
inline Run RunIn(const QString &folder, const QStringList &arguments, QProcess *process = nullptr,
                 const QByteArray *input = nullptr)
{
    QProcess local;
    QProcess &p = process ? *process : local;
    p.setWorkingDirectory(folder);
    if (!input)
        p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral(TAVOLINE_CONVERT_PATH), arguments);
    if (input) {
        p.waitForStarted();
        p.write(*input);
        p.closeWriteChannel();
    }
    Run run;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return run;
    run.code = p.exitCode();
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

} // namespace CliTesting

// A fresh folder for every test, holding a.png.
class CliTestBase : public QObject
{
protected:
    CliTesting::Run Start(const QStringList &arguments, QProcess *process = nullptr,
                          const QByteArray *input = nullptr)
    {
        return CliTesting::RunIn(m_dir->path(), arguments, process, input);
    }
    QString Path(const QString &name) const { return m_dir->filePath(name); }
    void Prepare()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        CliTesting::SavePicture(Path(QStringLiteral("a.png")));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};
