/*
 * Sets up one application start for view tests over a temporary data folder. The network is a
 * manual monitor, so online and offline are set by hand. The constructor installs that monitor on
 * the platform, resets the database process state, builds the app and interface services, opens
 * the local database and starts connectivity. open() resolves an address through the route table,
 * then calls the matching factory. The context it passes has a navigate callback that only appends
 * to navigations, so tests can check where a view would go.
 */
#pragma once

#include "host/AppServices.h"
#include "host/platform/NetworkMonitor.h"
#include "host/platform/Platform.h"
#include "session/SettingsStore.h"
#include "workspace/RouteViews.h"

#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <memory>

// The interface services of one start over a temporary data folder, a network set by hand, and the
// route table: opens a view by its address as the router would and records where it navigates.
class ViewHarness final
{
public:
    explicit ViewHarness(bool online = false, QString apiBase = QStringLiteral("http://127.0.0.1:9/api/v1"))
    {
        // A raw pointer is kept before ownership moves to Platform, so network() can still reach
        // the monitor afterwards.
        auto monitor = std::make_unique<ManualNetworkMonitor>(online);
        m_network = monitor.get();
        Platform::setNetwork(std::move(monitor));
        DbService::resetProcessState();
        AppConfig config;
        config.dataDir = m_dir.path();
        config.apiBase = std::move(apiBase);
        // The network mode follows the constructor flag, so the services start in the same state
        // as the monitor.
        config.networkMode = online ? QStringLiteral("online") : QStringLiteral("offline");
        m_app = std::make_unique<AppServices>(config);
        m_services = std::make_unique<InterfaceServices>(*m_app);
        // If the database fails to open, qFatal stops the test process at once instead of letting
        // later steps fail in confusing ways.
        if (auto opened = m_services->initDatabase(); !opened)
            qFatal("offline.db: %s", qPrintable(opened.error().message));
        m_services->startConnectivity();
    }

    InterfaceServices& services() { return *m_services; }
    DbService& db() { return m_services->db(); }
    SettingsStore& settings() { return m_app->settings(); }
    ManualNetworkMonitor& network() { return *m_network; }
    QString dataDir() const { return m_dir.path(); }

    void signInAs(const QString& userJson) { settings().setValue(QStringLiteral("orsel_user"), userJson); }

    // The view of an address ("/appel/feuille?classe=c1"), or null when no route matches.
    std::unique_ptr<QWidget> open(const QString& address)
    {
        const QUrl url(address);
        const auto match = RouteViews::find(url.path());
        if (!match)
            return nullptr;
        RouteContext context{*m_services,
                             url.path(),
                             match->params,
                             QUrlQuery(url),
                             m_network->isOnline(),
                             [this](const QString& path, bool replace) {
                                 // For example, navigating to "/appel" with replace set is
                                 // recorded as "/appel (replace)".
                                 navigations.append(path + (replace ? QStringLiteral(" (replace)") : QString()));
                             }};
        return std::unique_ptr<QWidget>(match->factory(context));
    }

    QStringList navigations;

private:
    // m_dir is declared first, so it is destroyed last. The services and the open database go away
    // before the temporary folder is removed.
    QTemporaryDir m_dir;
    ManualNetworkMonitor* m_network = nullptr;
    std::unique_ptr<AppServices> m_app;
    std::unique_ptr<InterfaceServices> m_services;
};
