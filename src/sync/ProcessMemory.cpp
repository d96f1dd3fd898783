/*
 * Measures resident size: on Linux from /proc/self/status, on Windows from the working set,
 * otherwise 0. A peak comes from the kernel's VmHWM when startPeak could reset it. Otherwise it is
 * the largest current() value that sample() has seen. Both globals are atomics, so sampling may
 * run on any thread.
 */
#include "sync/ProcessMemory.h"

#include <QFile>

#include <algorithm>
#include <atomic>

#if defined(Q_OS_WIN)
#include <windows.h>
#include <psapi.h>
#endif

namespace {
std::atomic<bool> g_kernelPeak{false};
std::atomic<qint64> g_sampled{0};

#if defined(Q_OS_LINUX)
// A "Vm…:  1234 kB" line of /proc/self/status, in bytes.
qint64 statusField(const char* name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(name) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        // Example: "VmRSS:   1234 kB" gives 1234 * 1024 = 1263616 bytes. A missing field or
        // unreadable file gives 0.
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}
#endif
} // namespace

namespace ProcessMemory {

qint64 current()
{
#if defined(Q_OS_LINUX)
    return statusField("VmRSS");
#elif defined(Q_OS_WIN)
    PROCESS_MEMORY_COUNTERS counters{};
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return qint64(counters.WorkingSetSize);
    return 0;
#else
    return 0;
#endif
}

void startPeak()
{
    bool reset = false;
#if defined(Q_OS_LINUX)
    // Writing 5 resets the kernel's peak resident size (VmHWM) of this process.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
#endif
    g_kernelPeak = reset;
    g_sampled = current();
}

void sample()
{
    if (g_kernelPeak)
        return;
    const qint64 now = current();
    qint64 seen = g_sampled.load();
    // A lock-free maximum: compare_exchange_weak reloads seen on failure, and the loop stops once
    // now is no longer larger.
    while (now > seen && !g_sampled.compare_exchange_weak(seen, now)) {
    }
}

qint64 peak()
{
#if defined(Q_OS_LINUX)
    if (g_kernelPeak)
        return statusField("VmHWM");
#endif
    sample();
    return g_sampled.load();
}

} // namespace ProcessMemory
