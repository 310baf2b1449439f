#include "PreviewCommand.h"

#include "CReViewDlg.h"
#include "PictureInfo.h"
#include "PictureSource.h"
#include "PreviewPicture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMessageBox>
#include <QPromise>
#include <QThreadPool>
#include <atomic>

namespace {
void ShowTooLarge(QWidget *owner, const QString &reason)
{
    // The caption every message box of the program has: the program's name.
    QMessageBox box(QMessageBox::Warning,
                    QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(),
                    PreviewCommand::TooLargeText(reason), QMessageBox::Ok, owner);
    box.exec();
}
} // namespace

QString PreviewCommand::TooLargeText(const QString &reason)
{
    return QStringLiteral("图片太大, 内存不足, 无法预览。\n(%1)").arg(reason);
}

PreviewContent PreviewCommand::Content(std::shared_ptr<const PreviewPicture> picture)
{
    PreviewContent content;
    content.rows = picture->Height();
    content.columns = picture->Width();
    content.mode = picture->Mode();
    content.html = [picture](int firstRow, int rowCount, int firstColumn, int columnCount) {
        return picture->Html(firstRow, rowCount, firstColumn, columnCount);
    };
    content.sample = [picture](int rowCount, int columnCount) {
        return picture->SampleHtml(rowCount, columnCount);
    };
    content.rgb = [picture](int firstRow, int rowCount, int firstColumn, int columnCount) {
        return picture->Rgb(firstRow, rowCount, firstColumn, columnCount);
    };
    return content;
}

int PreviewCommand::Run(QWidget *owner, const QString &picturePath, const ConversionSettings &settings)
{
    PictureInfo info;
    if (picturePath.isEmpty() || !PictureSource::Info(picturePath, info))
        return 0;
    // Checked before decoding: a header may announce a picture no memory could hold.
    QString reason;
    if (!PreviewPicture::FitsInMemory(info.width, info.height, reason)) {
        ShowTooLarge(owner, reason);
        return 0;
    }

    auto picture = std::make_shared<PreviewPicture>(settings);
    auto cancel = std::make_shared<std::atomic_bool>(false);
    auto promise = std::make_shared<QPromise<int>>();
    QFutureWatcher<int> watcher;
    watcher.setFuture(promise->future());
    promise->start();
    // The task keeps the picture until it ends; a closed window only sets the flag.
    QThreadPool::globalInstance()->start([promise, picture, cancel, picturePath] {
        promise->addResult(picture->Open(picturePath, cancel.get()));
        promise->finish();
    });

    CReViewDlg dialog(owner);
    int shown = 0;
    QString failure;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &dialog, [&] {
        if (watcher.future().resultCount() > 0 && watcher.result()) {
            dialog.SetContent(Content(picture));
            return;
        }
        failure = picture->ErrorString();
        dialog.reject();
    });
    QObject::connect(&dialog, &CReViewDlg::contentShown, &dialog, [&shown] { shown = 1; });
    dialog.exec();
    cancel->store(true);
    picture.reset();
    if (failure.startsWith(QLatin1String("too large")))
        ShowTooLarge(owner, failure);
    return shown;
}
