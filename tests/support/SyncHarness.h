/*
 * Declares LogCapture, which collects Qt log messages while one object is alive, and SyncHarness.
 * SyncHarness owns a temporary database, a settings store, a network manager, an ApiClient and a
 * SyncService, built in that order in the constructor. Calls reach the engine through these
 * accessors, and syncOnce() runs one sync to completion.
 */
#pragma once

#include "host/platform/NetworkMonitor.h"
#include "host/platform/Platform.h"
#include "session/SettingsStore.h"
#include "support/TestSupport.h"
#include "sync/ApiClient.h"
#include "sync/SyncService.h"

#include <QDir>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QStringList>

#include <memory>

// Collects the console lines of the product while a test runs.
class LogCapture final
{
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    // contains() and count() match whole lines exactly, not substrings.
    bool contains(const QString& line) const { return lines().contains(line); }
    int count(const QString& line) const { return int(lines().count(line)); }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);
    QtMessageHandler m_previous;
};

// A data folder with offline.db and the settings, a network report set by hand, and the engine
// talking to the service at apiBase.
class SyncHarness final
{
public:
    explicit SyncHarness(const QString& apiBase, bool online = true);
    ~SyncHarness();

    DbService& db() { return m_tmp.db(); }
    SettingsStore& settings() { return *m_settings; }
    ApiClient& api() { return *m_api; }
    SyncService& sync() { return *m_sync; }
    ManualNetworkMonitor& network() { return *m_network; }
    QString dataDir() const { return m_tmp.dataDir(); }

    void signIn(const QString& token = QStringLiteral("jeton-de-test"),
                const QString& userJson = QStringLiteral(R"({"id":1,"active_etablissement_id":7})"));
    // Blocks in QCoro::waitFor until the sync coroutine returns its result.
    SyncResult syncOnce() { return QCoro::waitFor(m_sync->triggerSync()); }

    QVariant scalar(const QString& sql, const QVariantList& values = {});
    QStringList texts(const QString& sql, const QVariantList& values = {}) { return columnTexts(db(), sql, values); }
    void exec(const QString& sql, const QVariantList& values = {});

private:
    // Declaration order matters. The database exists before the sync service uses it, and m_nam is
    // built before m_api receives its address.
    TempDatabase m_tmp;
    std::unique_ptr<SettingsStore> m_settings;
    QNetworkAccessManager m_nam;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<SyncService> m_sync;
    // Not owned; Platform owns the monitor.
    ManualNetworkMonitor* m_network = nullptr;
};
