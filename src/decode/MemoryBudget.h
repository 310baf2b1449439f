#pragma once

#include <QtGlobal>

// How much memory a whole-picture decode may take: what the kernel reports as available, less a
// safety margin for the rest of the conversion and for other programs.
class MemoryBudget
{
public:
    // Bytes; no limit when the kernel's figure cannot be read.
    static qint64 ForDecoding();
    // The kernel's MemAvailable in bytes, or -1 when it cannot be read.
    static qint64 Available();
    // MemAvailable in bytes from the text of /proc/meminfo ("MemAvailable:   23494140 kB"); -1
    // when it is not there.
    static qint64 ParseAvailable(const QByteArray &meminfo);
};
