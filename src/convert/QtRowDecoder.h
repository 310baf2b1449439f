#pragma once

#include "RowDecoder.h"

#include <QByteArray>
#include <QImage>

// Decodes the whole picture with Qt's image readers (format decided by content, then by the
// file's extension when that reader cannot decode it; no size limit, no orientation tag applied)
// and hands out its rows. Refuses, before decoding, a picture whose decoded pixels would not fit
// in the memory budget. Reads go through an interruptible file, so cancelling stops the decode.
class QtRowDecoder : public RowDecoder
{
public:
    int Open(const QString &path) override;
    int ReadRows(uchar *rgb, int rows) override;
    bool Streams() const override { return false; }

private:
    bool Decode();
    bool DecodeWith(const QByteArray &format);

    QString m_path;
    QByteArray m_first;    // the reader to try first: the content's, or else the extension's
    QByteArray m_fallback; // the extension's reader, when it differs from the first
    QImage m_image;
    QSize m_headerSize; // as the header tells it, invalid when it does not
    QImage::Format m_headerFormat = QImage::Format_Invalid;
    int m_next = 0;
};
