#pragma once

#include "host/platform/Installer.h"
#include "host/platform/LinkOpener.h"
#include "host/platform/NetworkMonitor.h"

#include <memory>

// The platform services of the core, chosen once at start-up; tests install doubles.
namespace Platform {
NetworkMonitor& network();
void setNetwork(std::unique_ptr<NetworkMonitor> monitor);

LinkOpener& linkOpener();
void setLinkOpener(std::unique_ptr<LinkOpener> opener);

Installer& installer();
void setInstaller(std::unique_ptr<Installer> installer);

// Picks the network monitor from --network online|offline|auto.
std::unique_ptr<NetworkMonitor> networkMonitorFor(const QString& mode);
} // namespace Platform
