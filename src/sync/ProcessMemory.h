#pragma once

#include <QtGlobal>

// The process's resident size, for the figures of a pull.
namespace ProcessMemory {

// Starts measuring a peak (on Linux the kernel's high-water mark is reset when it may be).
void startPeak();
// Notes the current size where the kernel keeps no resettable peak.
void sample();
// The largest resident size since startPeak(), in bytes; 0 when this system does not tell.
qint64 peak();
// The current resident size, in bytes; 0 when unknown.
qint64 current();

} // namespace ProcessMemory
