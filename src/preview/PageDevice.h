#pragma once

#include <QIODevice>
#include <QList>

// A read-only device over several byte arrays read one after the other, so that a page can be
// served as head + fragment + tail without copying the (possibly very large) fragment.
class PageDevice : public QIODevice
{
    Q_OBJECT
public:
    explicit PageDevice(QList<QByteArray> parts, QObject *parent = nullptr);

    qint64 size() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    QList<QByteArray> m_parts;
    qint64 m_size = 0;
};
