#include "PreviewCommand.h"

#include "CReViewDlg.h"
#include "EngineSandbox.h"
#include "FailureReason.h"
#include "PreviewLoader.h"
#include "PreviewPicture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace {
void ShowRefusal(QWidget *owner, const QString &text)
{
    // The caption every message box of the program has: the program's name.
    QMessageBox box(QMessageBox::Warning,
                    QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(), text,
                    QMessageBox::Ok, owner);
    box.exec();
}

void ShowTooLarge(QWidget *owner, const QString &reason)
{
    ShowRefusal(owner, PreviewCommand::TooLargeText(reason));
}
} // namespace

QString PreviewCommand::SandboxText()
{
    return QCoreApplication::translate(
        "PreviewCommand",
        "以 root 身份运行时无法预览: 网页引擎的沙箱不能在 root 下启动。\n"
        "请以普通用户运行 Tavoline, 或以 QTWEBENGINE_DISABLE_SANDBOX=1 启动它 (关闭沙箱)。");
}

QString PreviewCommand::FailureText(DecodeFailure failure)
{
    return QCoreApplication::translate("PreviewCommand", "无法预览此图片: %1。")
        .arg(FailureReason::For(failure));
}

QString PreviewCommand::TooLargeText(const QString &reason)
{
    return QCoreApplication::translate("PreviewCommand", "图片太大, 内存不足, 无法预览。\n(%1)").arg(reason);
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

int PreviewCommand::Run(QWidget *owner, const QString &picturePath, const ConversionSettings &settings,
                        QThreadPool *pool)
{
    // Only whether there is a file at all: the picture itself is read by the loader's tasks, never
    // on the window's thread, and the window shows that it is working meanwhile.
    if (picturePath.isEmpty() || !QFileInfo(picturePath).isFile())
        return 0;
    // The engine would end the whole program rather than start without its sandbox.
    if (EngineSandbox::RefusesToStart()) {
        ShowRefusal(owner, SandboxText());
        return 0;
    }

    CReViewDlg dialog(owner);
    PreviewLoader loader(pool, &dialog, picturePath, settings);
    int shown = 0;
    DecodeFailure failure = DecodeFailure::None;
    QString reason;
    QObject::connect(&loader, &PreviewLoader::failed, &dialog, [&](DecodeFailure kind, const QString &why) {
        // Decoding reports a kind; none known is a file that could not be read.
        failure = kind == DecodeFailure::None ? DecodeFailure::Unreadable : kind;
        reason = why;
        dialog.reject();
    });
    QObject::connect(&dialog, &CReViewDlg::contentShown, &dialog, [&shown] { shown = 1; });
    dialog.exec();
    // The window opened and could not show the picture: say why rather than vanish. Too large
    // tells the sizes.
    if (failure == DecodeFailure::TooLarge)
        ShowTooLarge(owner, reason);
    else if (failure != DecodeFailure::None && failure != DecodeFailure::Cancelled)
        ShowRefusal(owner, FailureText(failure));
    return shown;
}
