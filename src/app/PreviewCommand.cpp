#include "PreviewCommand.h"

#include "CReViewDlg.h"
#include "PictureInfo.h"
#include "PictureSource.h"
#include "PreviewLoader.h"
#include "PreviewPicture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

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
    const int rows = picture->Height();
    const int columns = picture->Width();
    return Content(std::move(picture), rows, columns);
}

PreviewContent PreviewCommand::Content(std::shared_ptr<const PreviewPicture> picture, int rows, int columns)
{
    PreviewContent content;
    content.rows = rows;
    content.columns = columns;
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
    // Checked before decoding: a header may announce a picture no memory could hold. The preview
    // keeps the output's pixels only.
    const QSize size = settings.OutputSizeFor(QSize(int(info.width), int(info.height)));
    QString reason;
    if (!PreviewPicture::FitsInMemory(size.width(), size.height(), reason)) {
        ShowTooLarge(owner, reason);
        return 0;
    }

    CReViewDlg dialog(owner);
    PreviewLoader loader(&dialog, picturePath, info, settings);
    int shown = 0;
    QString failure;
    QObject::connect(&loader, &PreviewLoader::failed, &dialog, [&](const QString &why) {
        failure = why;
        dialog.reject();
    });
    QObject::connect(&dialog, &CReViewDlg::contentShown, &dialog, [&shown] { shown = 1; });
    dialog.exec();
    if (failure.startsWith(QLatin1String("too large")))
        ShowTooLarge(owner, failure);
    return shown;
}
