/*
 * Serves several byte arrays as one read-only stream: readData copies from the current position
 * across consecutive parts until the request is filled.
 */
#include "PageDevice.h"

#include <cstring>

PageDevice::PageDevice(QList<QByteArray> parts, QObject *parent)
    : QIODevice(parent), m_parts(std::move(parts))
{
    for (const QByteArray &part : std::as_const(m_parts))
        m_size += part.size();
    open(QIODevice::ReadOnly);
}

qint64 PageDevice::size() const
{
    return m_size;
}

qint64 PageDevice::readData(char *data, qint64 maxSize)
{
    qint64 position = pos();
    qint64 done = 0;
    qint64 partStart = 0;
    for (const QByteArray &part : std::as_const(m_parts)) {
        const qint64 partEnd = partStart + part.size();
        // A read may span parts: with parts of 3 and 5 bytes, position 2 and maxSize 4, it copies
        // 1 byte, then 3.
        if (done < maxSize && position < partEnd) {
            const qint64 count = std::min(maxSize - done, partEnd - position);
            std::memcpy(data + done, part.constData() + (position - partStart), size_t(count));
            done += count;
            position += count;
        }
        partStart = partEnd;
    }
    return done;
}

qint64 PageDevice::writeData(const char *, qint64)
{
    // Writing always fails.
    return -1;
}
