#pragma once

#include "RowDecoder.h"

#include <QByteArray>
#include <QImage>

class QImageReader;

// Decodes the whole picture with Qt's image readers (format decided by content, then by the
// file's extension when that reader cannot decode it; no size limit; the orientation tag applied
// by the reader unless asked not to) and hands out its rows. Refuses, before decoding, a picture
// whose decoded pixels (twice over when the reader turns them) would not fit in the memory
// budget. Reads go through an interruptible file, so cancelling stops the decode.
class QtRowDecoder : public RowDecoder
{
public:
    explicit QtRowDecoder(bool applyOrientation = true) : m_applyOrientation(applyOrientation) {}

    int Open(const QString &path) override;
    int ReadRows(uchar *rgb, int rows) override;
    bool Streams() const override { return false; }

private:
    bool Decode();
    bool DecodeWith(const QByteArray &format);
    void PrepareReader(QImageReader &reader) const;

    QString m_path;
    QByteArray m_first;    // the reader to try first: the content's, or else the extension's
    QByteArray m_fallback; // the extension's reader, when it differs from the first
    QImage m_image;
    QSize m_headerSize; // as the header tells it, invalid when it does not
    QImage::Format m_headerFormat = QImage::Format_Invalid;
    int m_next = 0;
    bool m_applyOrientation;
};
