#include "PreviewLoader.h"

#include "CReViewDlg.h"
#include "PictureInfo.h"
#include "PreviewCommand.h"
#include "PreviewPicture.h"

PreviewLoader::PreviewLoader(QThreadPool *pool, CReViewDlg *dialog, const QString &picturePath,
                             const ConversionSettings &settings, const PictureInfoReader::ReadFunction &read,
                             QObject *parent)
    : QObject(parent), m_dialog(dialog), m_picturePath(picturePath), m_settings(settings), m_header(pool),
      m_picture(std::make_shared<PreviewPicture>(settings)), m_decoding(pool)
{
    m_decoding.onResult = [this](const int &ok) { Decoded(ok); };
    connect(&m_header, &PictureInfoReader::read, this,
            [this](const QString &, int ok, const PictureInfo &info, const DecodeError &error) {
                if (!ok) {
                    // The header's own reason, in the words of its kind.
                    const DecodeError why =
                        error.IsFailure() ? error : DecodeError::Of(DecodeFailure::NotAPicture);
                    emit failed(why.kind, why.text);
                    return;
                }
                // Checked before decoding: a header may announce a picture no memory could hold. The
                // preview keeps the output's pixels only.
                const QSize size = m_settings.OutputSizeFor(QSize(int(info.width), int(info.height)));
                QString reason;
                if (!PreviewPicture::FitsInMemory(size.width(), size.height(), reason)) {
                    emit failed(DecodeFailure::TooLarge, reason);
                    return;
                }
                Decode(info);
            });
    if (read)
        m_header.SetReadFunction(read);
    m_header.Start(picturePath);
}

PreviewLoader::PreviewLoader(QThreadPool *pool, CReViewDlg *dialog, const QString &picturePath,
                             const PictureInfo &info, const ConversionSettings &settings, QObject *parent)
    : QObject(parent), m_dialog(dialog), m_picturePath(picturePath), m_settings(settings), m_header(pool),
      m_picture(std::make_shared<PreviewPicture>(settings)), m_decoding(pool)
{
    m_decoding.onResult = [this](const int &ok) { Decoded(ok); };
    Decode(info);
}

void PreviewLoader::Decode(const PictureInfo &info)
{
    // The page shows the output's elements: the picture's size, or the output width's.
    const QSize size = m_settings.OutputSizeFor(QSize(int(info.width), int(info.height)));
    m_rows = size.height();
    m_columns = size.width();
    // The task keeps the picture until it ends; a closed window abandons it, which stops it at its
    // next row.
    m_decoding.Start([picture = m_picture, picturePath = m_picturePath](QPromise<int> &promise,
                                                                        const std::atomic_bool *cancel) {
        promise.addResult(picture->Open(picturePath, cancel));
    });
    // Until the pixels are there, the content is used only for its size and sample, which do not
    // touch what the task writes.
    m_dialog->SetContent(PreviewCommand::Content(m_picture, m_rows, m_columns), false);
}

PreviewLoader::~PreviewLoader()
{
    m_decoding.Abandon();
}

void PreviewLoader::Decoded(int ok)
{
    m_decoding.Release();
    if (!ok) {
        emit failed(m_picture->Failure(), m_picture->ErrorString());
        return;
    }
    // The header may have told another size than the pixels have (a file replaced meanwhile).
    if (m_picture->Height() == m_rows && m_picture->Width() == m_columns)
        m_dialog->SetPixelsReady();
    else
        m_dialog->SetContent(PreviewCommand::Content(m_picture));
    emit decoded();
}
