#include "MemoryBudget.h"

#include <QFile>
#include <algorithm>
#include <limits>

qint64 MemoryBudget::Available()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return -1;
    // /proc files report no size, so they are read to their end rather than by size.
    return ParseAvailable(meminfo.readAll());
}

qint64 MemoryBudget::ParseAvailable(const QByteArray &meminfo)
{
    for (const QByteArray &line : meminfo.split('\n')) {
        if (!line.startsWith("MemAvailable:"))
            continue;
        const QList<QByteArray> fields = line.mid(13).simplified().split(' ');
        bool ok = false;
        const qint64 value = fields.value(0).toLongLong(&ok);
        if (!ok || value < 0)
            return -1;
        const QByteArray unit = fields.value(1).toLower();
        if (unit == "kb")
            return value * 1024;
        if (unit.isEmpty() || unit == "b")
            return value;
        return -1;
    }
    return -1;
}

qint64 MemoryBudget::ForDecoding()
{
    const qint64 available = Available();
    if (available < 0)
        return std::numeric_limits<qint64>::max();
    // A quarter of what is free, and at least 256 MiB, stay for everything else.
    const qint64 margin = std::max<qint64>(available / 4, qint64(256) << 20);
    return std::max<qint64>(available - margin, 0);
}
