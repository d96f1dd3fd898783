#pragma once

#include "host/AppConfig.h"

#include <QStringList>

namespace HeadlessCommands {
// `korvane sync`: one sync; prints synced, offline, unauthenticated or "failed: <message>" and
// exits 0, 3, 4 or 1 respectively.
int sync(const AppConfig& config, const QStringList& args);
} // namespace HeadlessCommands
