// Saves a picture of the folder chooser as it appears on the display it runs on, for the documentation:
//   xvfb-run -a -s "-screen 0 1024x768x24" build/tools/tavoline-folder-shot docs/folder-chooser.png

#include "CFolderDialog.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tavoline-folder-shot OUTPUT.png\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    // A steady caret, so that two grabs of the finished window agree.
    QApplication::setCursorFlashTime(0);

    QTemporaryDir dir(QDir::tempPath() + u"/图片-XXXXXX"_s);
    if (!dir.isValid())
        return 1;
    QDir root(dir.path());
    for (const QString &path : {u"原图/风景"_s, u"原图/人物"_s, u"输出/网页"_s, u"输出/文本"_s})
        root.mkpath(path);

    CFolderDialog chooser(u"路径选择"_s, u"请选择输出目录"_s, root.filePath(u"输出/网页"_s), true, nullptr);
    chooser.show();

    // The listings load and get sorted in the background: grab until three grabs in a row agree.
    QImage last;
    int same = 0;
    int tries = 0;
    int rc = 1;
    QTimer timer;
    timer.setInterval(250);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const QImage now = chooser.grab().toImage();
        same = now == last ? same + 1 : 0;
        last = now;
        if (same < 2 && ++tries < 40)
            return;
        rc = last.save(output) ? 0 : 1;
        std::fprintf(stderr, "%s %s\n", rc == 0 ? "saved" : "could not save", qPrintable(output));
        app.quit();
    });
    timer.start();
    app.exec();
    return rc;
}
