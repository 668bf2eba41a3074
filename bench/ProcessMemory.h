#pragma once

#include <QByteArray>
#include <QFile>

// This process's memory as the platform reports it in /proc/self/status, in MiB:
// "VmRSS:" resident now, "VmHWM:" the peak. -1 where the platform does not tell.
inline double processMemoryMiB(const char *field = "VmRSS:")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// Starts a new peak: "VmHWM:" then counts from what is resident now (Linux).
inline void resetPeakProcessMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}
