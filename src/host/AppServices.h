#pragma once

#include "host/AppConfig.h"
#include "store/DbService.h"

#include <memory>

class ApiClient;
class Connectivity;
class QNetworkAccessManager;
class SettingsStore;
class SyncService;

// Services that live for the whole process: configuration, settings, the service client.
class AppServices final
{
public:
    explicit AppServices(AppConfig config);
    ~AppServices();

    const AppConfig& config() const { return m_config; }
    SettingsStore& settings() const { return *m_settings; }
    ApiClient& api() const { return *m_api; }
    QNetworkAccessManager& network() const { return *m_network; }

private:
    AppConfig m_config;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<ApiClient> m_api;
};

// Services of one interface start: a fresh database handle, the sync engine and the
// connectivity flag. An interface restart throws them away and builds new ones.
class InterfaceServices final
{
public:
    explicit InterfaceServices(AppServices& app);
    ~InterfaceServices();

    // Opens offline.db (migration and schema); the services exist whatever the outcome.
    DbResult<void> initDatabase();
    // Reads the network state and starts the first sync when online.
    void startConnectivity();

    AppServices& app() const { return m_app; }
    DbService& db() const { return *m_db; }
    SyncService& sync() const { return *m_sync; }
    Connectivity& connectivity() const { return *m_connectivity; }

private:
    AppServices& m_app;
    std::unique_ptr<DbService> m_db;
    std::unique_ptr<SyncService> m_sync;
    std::unique_ptr<Connectivity> m_connectivity;
};
