/*
 * Picks the picture to convert and reads its information in the background. Select shows a reading
 * message on the information label and starts a PictureInfoReader. Take receives that reader's
 * signal. On failure it restores the label's earlier text. On success it loads the fields, sets
 * the picture path and shows the fields again. Either way it re-emits read with the path and ok.
 */
#include "PictureSelector.h"

#include "CConverterDlg.h"
#include "MainDialogFields.h"
#include "PictureInfoReader.h"

#include <QFileDialog>
#include <QImageReader>
#include <QLabel>

namespace {

// The picture chooser's filter: every extension Qt's image readers decode here, the common ones
// first, in the order the Windows program listed them.
QString PictureFilter()
{
    QStringList patterns{QStringLiteral("*.bmp"),  QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                         QStringLiteral("*.dib"),  QStringLiteral("*.png"), QStringLiteral("*.gif"),
                         QStringLiteral("*.tiff"), QStringLiteral("*.emf")};
    for (const QByteArray &format : QImageReader::supportedImageFormats()) {
        // Extensions are lowercased, and any already in the list is skipped, so a reported "JPG"
        // becomes "*.jpg" and is not listed twice.
        const QString pattern = QStringLiteral("*.") + QString::fromLatin1(format).toLower();
        if (!patterns.contains(pattern))
            patterns.append(pattern);
    }
    return CConverterDlg::tr("图片文件 (%1)").arg(patterns.join(u' '));
}

} // namespace

PictureSelector::PictureSelector(QWidget *window, QLabel *info, MainDialogFields &fields, QThreadPool *pool,
                                 QObject *parent)
    : QObject(parent), m_window(window), m_info(info), m_fields(fields),
      m_infoReader(new PictureInfoReader(pool, this))
{
    connect(m_infoReader, &PictureInfoReader::read, this, &PictureSelector::Take);
}

int PictureSelector::Select(const QString &path)
{
    // The earlier text is saved only when no read is running; during a read the label already says
    // it is reading, and saving that would lose the original text.
    if (!m_infoReader->IsReading()) {
        m_infoBefore = m_info->text();
    }
    m_info->setText(CConverterDlg::tr("正在读取..."));
    m_infoReader->Start(path);
    return 1;
}

void PictureSelector::Choose()
{
    QFileDialog chooser(m_window);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setDefaultSuffix(QStringLiteral("图片"));
    chooser.setNameFilter(PictureFilter());
    if (chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty()) {
        Select(chooser.selectedFiles().constFirst());
    }
}

void PictureSelector::Cancel()
{
    m_infoReader->Cancel();
}

void PictureSelector::Take(const QString &path, int ok, const PictureInfo &info)
{
    if (!ok) {
        m_info->setText(m_infoBefore);
        emit read(path, 0);
        return;
    }
    // What was typed meanwhile is kept.
    m_fields.Exchange(true);
    // The translated format is passed to asprintf as UTF-8, and the width and height are cast to
    // int to match its %d.
    m_info->setText(QString::asprintf(CConverterDlg::tr("大小: %d * %d, 格式: %s").toUtf8().constData(),
                                      static_cast<int>(info.width), static_cast<int>(info.height),
                                      info.formatText.toUtf8().constData()));
    // The path is set after the fields are loaded, so the typed path read by that load does not
    // replace the chosen one.
    m_fields.SetPicturePath(path);
    m_fields.Exchange(false);
    emit read(path, 1);
}
