#pragma once

#include "ConversionSettings.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

class CReViewDlg;
class PreviewPicture;
struct PictureInfo;

// Decodes a picture for a preview window on a worker task. The window gets the picture's size
// from its header at once, so the page is laid out while the pixels decode, and the pixels when
// they are there. The decoded picture is shared with the window's content and freed with the last
// of them; destroying the loader stops the decoding at its next row.
class PreviewLoader : public QObject
{
    Q_OBJECT
public:
    PreviewLoader(CReViewDlg *dialog, const QString &picturePath, const PictureInfo &info,
                  const ConversionSettings &settings, QObject *parent = nullptr);
    ~PreviewLoader() override;

signals:
    void decoded();
    // The picture could not be decoded; reason says why.
    void failed(const QString &reason);

private:
    void OnFinished();

    CReViewDlg *m_dialog;
    std::shared_ptr<PreviewPicture> m_picture;
    std::shared_ptr<std::atomic_bool> m_cancel;
    QFutureWatcher<int> m_watcher;
    int m_rows = 0;
    int m_columns = 0;
};
