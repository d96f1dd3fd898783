#pragma once

#include <QObject>

// Connected / disconnected reports of the machine's network.
class NetworkMonitor : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isOnline() const = 0;

Q_SIGNALS:
    void onlineChanged(bool online);
};

// Follows QNetworkInformation when a backend loads; without one, reports "online".
class SystemNetworkMonitor final : public NetworkMonitor
{
    Q_OBJECT
public:
    explicit SystemNetworkMonitor(QObject* parent = nullptr);
    bool isOnline() const override { return m_online; }

private:
    bool m_online = true;
};

// A state set by hand: --network online|offline, and the tests' network reports.
class ManualNetworkMonitor final : public NetworkMonitor
{
    Q_OBJECT
public:
    explicit ManualNetworkMonitor(bool online, QObject* parent = nullptr) : NetworkMonitor(parent), m_online(online) {}
    bool isOnline() const override { return m_online; }
    void setOnline(bool online)
    {
        if (online == m_online)
            return;
        m_online = online;
        Q_EMIT onlineChanged(online);
    }

private:
    bool m_online;
};
