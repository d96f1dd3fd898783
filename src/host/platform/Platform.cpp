/*
 * Holds three process-wide platform services, each created lazily on first use unless the host
 * installed its own. The fallbacks are a system network monitor, a link opener that only logs and
 * returns false, and an installer whose calls always fail with a message. Each setter destroys the
 * object it replaces, so a reference taken earlier must not be kept across a set.
 */
#include "host/platform/Platform.h"

#include <QLoggingCategory>

// Reuses the network logging category defined with the network monitor.
Q_DECLARE_LOGGING_CATEGORY(lcNetwork)

namespace {
// Without a desktop session nothing can be opened; say so instead of pretending.
class LoggingLinkOpener final : public LinkOpener
{
public:
    bool open(const QUrl& url) override
    {
        qCInfo(lcNetwork).noquote() << "[Host] Lien externe non ouvert (pas de session graphique) :"
                                    << url.toDisplayString();
        // Returning false lets callers tell that nothing was opened.
        return false;
    }
};

class UnavailableInstaller final : public Installer
{
public:
    std::expected<void, QString> install(const QString&) override
    {
        // An error value, so callers can show the user why the update did not happen.
        return std::unexpected(QStringLiteral("Aucun installateur disponible"));
    }
    std::expected<void, QString> restart() override
    {
        return std::unexpected(QStringLiteral("Redémarrage indisponible"));
    }
};

std::unique_ptr<NetworkMonitor> g_network;
std::unique_ptr<LinkOpener> g_linkOpener;
std::unique_ptr<Installer> g_installer;
} // namespace

NetworkMonitor& Platform::network()
{
    if (!g_network)
        g_network = std::make_unique<SystemNetworkMonitor>();
    return *g_network;
}

void Platform::setNetwork(std::unique_ptr<NetworkMonitor> monitor)
{
    g_network = std::move(monitor);
}

LinkOpener& Platform::linkOpener()
{
    if (!g_linkOpener)
        g_linkOpener = std::make_unique<LoggingLinkOpener>();
    return *g_linkOpener;
}

void Platform::setLinkOpener(std::unique_ptr<LinkOpener> opener)
{
    g_linkOpener = std::move(opener);
}

Installer& Platform::installer()
{
    if (!g_installer)
        g_installer = std::make_unique<UnavailableInstaller>();
    return *g_installer;
}

void Platform::setInstaller(std::unique_ptr<Installer> installer)
{
    g_installer = std::move(installer);
}

std::unique_ptr<NetworkMonitor> Platform::networkMonitorFor(const QString& mode)
{
    if (mode == QLatin1String("online"))
        return std::make_unique<ManualNetworkMonitor>(true);
    if (mode == QLatin1String("offline"))
        return std::make_unique<ManualNetworkMonitor>(false);
    // Any other value, including "auto" or an empty text, yields the monitor that follows the
    // system.
    return std::make_unique<SystemNetworkMonitor>();
}
