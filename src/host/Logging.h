#pragma once

#include <QLoggingCategory>

// One category per subsystem; the console lines keep their bracketed prefixes in the text.
Q_DECLARE_LOGGING_CATEGORY(lcHost)

namespace Logging {
// Console output: the message as written, with the level for warnings and errors.
void install();
} // namespace Logging
