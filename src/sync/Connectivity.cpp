#include "sync/Connectivity.h"

#include "host/platform/Platform.h"
#include "sync/SyncService.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSync)

Connectivity::Connectivity(SyncService& sync, NetworkMonitor* monitor, QObject* parent)
    : QObject(parent), m_sync(sync), m_monitor(monitor ? *monitor : Platform::network())
{
    m_online = m_monitor.isOnline();
    connect(&m_monitor, &NetworkMonitor::onlineChanged, this, &Connectivity::onReport);
}

void Connectivity::start()
{
    if (m_started)
        return;
    m_started = true;
    const bool online = m_monitor.isOnline();
    if (online != m_online) {
        m_online = online;
        Q_EMIT onlineChanged(m_online);
    }
    if (m_online)
        auto running = m_sync.triggerSync();
}

void Connectivity::onReport(bool online)
{
    if (online) {
        qCInfo(lcSync).noquote() << "Réseau rétabli ! Déclenchement de la synchronisation...";
    } else {
        qCInfo(lcSync).noquote() << "Connexion perdue. Passage en mode Hors-Ligne (Phase 2A active).";
    }
    const bool changed = online != m_online;
    m_online = online;
    if (changed)
        Q_EMIT onlineChanged(m_online);
    // One sync per reconnection: a report repeated while already online, or a reconnection
    // during a running sync, joins the sync in flight rather than starting another.
    if (online && m_started && changed)
        auto running = m_sync.triggerSync();
}
