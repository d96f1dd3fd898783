/*
 * Follows the system's reachability through QNetworkInformation. When no backend loads, the
 * monitor keeps its initial online state and never signals. A change is forwarded only when the
 * online/offline answer actually flips.
 */
#include "host/platform/NetworkMonitor.h"

#include <QLoggingCategory>
#include <QNetworkInformation>

Q_LOGGING_CATEGORY(lcNetwork, "korvane.network")

SystemNetworkMonitor::SystemNetworkMonitor(QObject* parent) : NetworkMonitor(parent)
{
    if (!QNetworkInformation::loadDefaultBackend() || !QNetworkInformation::instance()) {
        qCInfo(lcNetwork).noquote() << "[Network] Aucun détecteur de réseau disponible : état supposé en ligne.";
        return;
    }
    auto* info = QNetworkInformation::instance();
    auto reachable = [](QNetworkInformation::Reachability r) {
        // Unknown is treated as online: a failed request is reported by the caller anyway.
        return r != QNetworkInformation::Reachability::Disconnected;
    };
    m_online = reachable(info->reachability());
    connect(info, &QNetworkInformation::reachabilityChanged, this, [this, reachable](auto r) {
        const bool online = reachable(r);
        // Moves between states that are not Disconnected, for example Local to Online, give the
        // same answer and are dropped here.
        if (online == m_online)
            return;
        m_online = online;
        Q_EMIT onlineChanged(online);
    });
}
