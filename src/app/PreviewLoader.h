#pragma once

#include "BackgroundTask.h"
#include "ConversionSettings.h"
#include "DecodeFailure.h"
#include "PictureInfoReader.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

class CReViewDlg;
class PreviewPicture;
class QThreadPool;
struct PictureInfo;

// Decodes a picture for a preview window as tasks on the window's pool. The header is read first,
// off the window's thread; the window gets the picture's size from it, so the page is laid out
// while the pixels decode, and the pixels when they are there. The decoded picture is shared with
// the window's content and freed with the last of them; destroying the loader stops the decoding
// at its next row.
class PreviewLoader : public QObject
{
    Q_OBJECT
public:
    // Reads the header, refuses a picture whose output could not be held (failed() with the
    // reason), then decodes.
    // read replaces PictureSource::Info, for tests that hold the read at a known point.
    PreviewLoader(QThreadPool *pool, CReViewDlg *dialog, const QString &picturePath,
                  const ConversionSettings &settings, const PictureInfoReader::ReadFunction &read = {},
                  QObject *parent = nullptr);
    // Decodes at once, with the size the header told.
    PreviewLoader(QThreadPool *pool, CReViewDlg *dialog, const QString &picturePath, const PictureInfo &info,
                  const ConversionSettings &settings, QObject *parent = nullptr);
    ~PreviewLoader() override;

signals:
    void decoded();
    // The picture could not be decoded: the kind, and the decoder's words for it.
    void failed(DecodeFailure failure, const QString &reason);

private:
    void Decode(const PictureInfo &info);
    void Decoded(int ok);

    CReViewDlg *m_dialog;
    QString m_picturePath;
    ConversionSettings m_settings;
    PictureInfoReader m_header;
    std::shared_ptr<PreviewPicture> m_picture;
    BackgroundTask<int> m_decoding;
    int m_rows = 0;
    int m_columns = 0;
};
