#pragma once

#include "ConversionSettings.h"
#include "DecodeFailure.h"
#include "PictureInfoReader.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

class CReViewDlg;
class PreviewPicture;
struct PictureInfo;

// Decodes a picture for a preview window on worker tasks. The header is read first, off the
// window's thread; the window gets the picture's size from it, so the page is laid out while the
// pixels decode, and the pixels when they are there. The decoded picture is shared with the
// window's content and freed with the last of them; destroying the loader stops the decoding at
// its next row.
class PreviewLoader : public QObject
{
    Q_OBJECT
public:
    // Reads the header, refuses a picture whose output could not be held (failed() with the
    // reason), then decodes.
    // read replaces PictureSource::Info, for tests that hold the read at a known point.
    PreviewLoader(CReViewDlg *dialog, const QString &picturePath, const ConversionSettings &settings,
                  const PictureInfoReader::ReadFunction &read = {}, QObject *parent = nullptr);
    // Decodes at once, with the size the header told.
    PreviewLoader(CReViewDlg *dialog, const QString &picturePath, const PictureInfo &info,
                  const ConversionSettings &settings, QObject *parent = nullptr);
    ~PreviewLoader() override;

signals:
    void decoded();
    // The picture could not be decoded: the kind, and the decoder's words for it.
    void failed(DecodeFailure failure, const QString &reason);

private:
    void Decode(const PictureInfo &info);
    void OnFinished();

    CReViewDlg *m_dialog;
    QString m_picturePath;
    ConversionSettings m_settings;
    PictureInfoReader m_header;
    std::shared_ptr<PreviewPicture> m_picture;
    std::shared_ptr<std::atomic_bool> m_cancel;
    QFutureWatcher<int> m_watcher;
    int m_rows = 0;
    int m_columns = 0;
};
