#include "MemoryBudget.h"

#include <QFile>
#include <algorithm>
#include <limits>

qint64 MemoryBudget::Available()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return -1;
    // "MemAvailable:   23494140 kB"; /proc files report no size, so read line by line.
    for (QByteArray line = meminfo.readLine(); !line.isEmpty(); line = meminfo.readLine()) {
        if (!line.startsWith("MemAvailable:"))
            continue;
        const QList<QByteArray> parts = line.simplified().split(' ');
        bool ok = false;
        const qint64 kb = parts.size() >= 2 ? parts.at(1).toLongLong(&ok) : 0;
        return ok ? kb * 1024 : -1;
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
