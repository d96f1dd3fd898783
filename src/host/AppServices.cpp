/*
 * Builds the process-wide services and the per-start interface services, each object taking
 * references to those built before it.
 */
#include "host/AppServices.h"

#include "session/SettingsStore.h"
#include "sync/ApiClient.h"
#include "sync/Connectivity.h"
#include "sync/SyncService.h"

#include <QDir>
#include <QNetworkAccessManager>

// Members are initialised in declaration order: settings reads m_config after it is moved in, and
// ApiClient gets the network manager, so that order must be kept.
AppServices::AppServices(AppConfig config)
    : m_config(std::move(config)),
      m_settings(std::make_unique<SettingsStore>(QDir(m_config.dataDir).filePath(SettingsStore::defaultFileName()))),
      m_network(std::make_unique<QNetworkAccessManager>()),
      m_api(std::make_unique<ApiClient>(*m_settings, m_config.apiBase, m_network.get()))
{
}

AppServices::~AppServices() = default;

// The database comes before the sync engine, which comes before connectivity; destruction runs in
// reverse, so each dependency outlives its users.
InterfaceServices::InterfaceServices(AppServices& app)
    : m_app(app), m_db(std::make_unique<DbService>(app.config().dataDir)),
      m_sync(std::make_unique<SyncService>(*m_db, app.api(), app.settings())),
      m_connectivity(std::make_unique<Connectivity>(*m_sync))
{
}

InterfaceServices::~InterfaceServices() = default;

DbResult<void> InterfaceServices::initDatabase()
{
    return m_db->init();
}

void InterfaceServices::startConnectivity()
{
    m_connectivity->start();
}
