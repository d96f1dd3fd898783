#pragma once

#include <QObject>

class NetworkMonitor;
class SyncService;

// The connectivity flag every view reads. It follows the platform's network reports as they come
// (no delay, no probe of the service) and starts one sync when it starts online and on each
// reconnection.
class Connectivity final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isOnline READ isOnline NOTIFY onlineChanged)
public:
    // monitor: the platform's reports (Platform::network() when null).
    explicit Connectivity(SyncService& sync, NetworkMonitor* monitor = nullptr, QObject* parent = nullptr);

    // Reads the platform's report and, when online, starts a sync. Call once, when the root is ready.
    void start();
    bool isOnline() const { return m_online; }

Q_SIGNALS:
    void onlineChanged(bool online);

private:
    void onReport(bool online);

    SyncService& m_sync;
    NetworkMonitor& m_monitor;
    bool m_online = false;
    bool m_started = false;
};
