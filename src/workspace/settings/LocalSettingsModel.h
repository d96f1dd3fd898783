#pragma once

#include "store/DbService.h"

#include <QObject>
#include <QString>

#include <optional>

class Connectivity;
class SyncService;
struct SyncResult;

// The local settings page: counters of the local store, a forced sync, and the emptying of the
// local cache (refused while changes wait in the outbox).
class LocalSettingsModel final : public QObject
{
    Q_OBJECT
public:
    struct Counters
    {
        qint64 pending = 0;
        qint64 students = 0;
        qint64 employees = 0;
        qint64 payments = 0;
        qint64 attendances = 0;
    };

    LocalSettingsModel(DbService& db, SyncService& sync, Connectivity& connectivity, QObject* parent = nullptr);

    // Reads the counters; a failed read is logged and leaves them as they were.
    void loadCounters();
    const Counters& counters() const { return m_counters; }
    bool isOnline() const;
    bool isSyncing() const { return m_syncing; }

    // Starts a sync; false (nothing started) while offline or already running. The outcome arrives
    // through syncNotice.
    bool forceSync();
    static QString offlineNotice() { return QStringLiteral("La synchronisation nécessite une connexion Internet."); }
    static QString noticeFor(const SyncResult& result);

    // The warning that refuses the emptying, when changes still wait to be pushed.
    std::optional<QString> emptyCacheRefusal();
    static QString emptyCacheQuestion()
    {
        return QStringLiteral("Voulez-vous vraiment vider la base de données locale (cache) ? Cela vous obligera à "
                              "refaire un Pull complet.");
    }
    static QString emptiedNotice() { return QStringLiteral("Base de données locale vidée."); }
    // Empties the cached tables in order; stops at the first failure (logged), then re-reads the counters.
    DbResult<void> emptyCache();
    static const QStringList& emptiedTables();

Q_SIGNALS:
    void countersChanged();
    void syncingChanged(bool syncing);
    void onlineChanged(bool online);
    void syncNotice(const QString& text);

private:
    void setSyncing(bool syncing);

    DbService& m_db;
    SyncService& m_sync;
    Connectivity& m_connectivity;
    Counters m_counters;
    bool m_syncing = false;
};
