/*
 * Serves the local settings screen with row counts from the local database, a manual sync, and
 * emptying of the cached tables. loadCounters reads five counts and publishes them only if every
 * read succeeds. forceSync runs one sync at a time and reloads the counts before its notice.
 * emptyCacheRefusal checks the outbox for unsent changes, and emptyCache deletes the listed tables
 * and then reloads the counts.
 */
#include "workspace/settings/LocalSettingsModel.h"

#include "store/LocalCounts.h"
#include "sync/Connectivity.h"
#include "sync/SyncService.h"

#include <QCoroTask>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLocalSettings, "korvane.workspace.settings")

namespace {
// A failed query passes its error through, and no row counts as 0. The table name is pasted into
// the SQL, and every shown caller passes a fixed name.
DbResult<qint64> countRows(DbService& db, const QString& table)
{
    auto rows = db.select(QStringLiteral("SELECT COUNT(*) as count FROM ") + table);
    if (!rows)
        return std::unexpected(rows.error());
    return rows->isEmpty() ? 0 : rows->constFirst().value(QStringLiteral("count")).toLongLong();
}
} // namespace

LocalSettingsModel::LocalSettingsModel(DbService& db, SyncService& sync, Connectivity& connectivity, QObject* parent)
    : QObject(parent), m_db(db), m_sync(sync), m_connectivity(connectivity)
{
    connect(&connectivity, &Connectivity::onlineChanged, this, &LocalSettingsModel::onlineChanged);
}

const QStringList& LocalSettingsModel::emptiedTables()
{
    // emptyCache deletes these in this order; other tables keep their rows.
    static const QStringList tables{"students",  "classes",   "offline_payments", "attendances",
                                    "employees", "employee_attendances", "grades", "offline_mutations"};
    return tables;
}

bool LocalSettingsModel::isOnline() const
{
    return m_connectivity.isOnline();
}

void LocalSettingsModel::loadCounters()
{
    Counters counters;
    auto pending = countPendingMutations(m_db);
    auto students = countRows(m_db, QStringLiteral("students"));
    auto employees = countRows(m_db, QStringLiteral("employees"));
    auto payments = countRows(m_db, QStringLiteral("offline_payments"));
    auto attendances = countRows(m_db, QStringLiteral("attendances"));
    // Every read runs before any check; the first failure is logged, and the old counters stay
    // with no countersChanged.
    for (const auto* read : {&pending, &students, &employees, &payments, &attendances}) {
        if (!*read) {
            qCCritical(lcLocalSettings).noquote() << "Erreur chargement stats:" << read->error().message;
            return;
        }
    }
    // The values are positional: pending first, then students, employees, payments and
    // attendances.
    m_counters = {*pending, *students, *employees, *payments, *attendances};
    Q_EMIT countersChanged();
}

QString LocalSettingsModel::noticeFor(const SyncResult& result)
{
    // Only Synced counts as success; every other status gets the error text.
    return result.status == SyncResult::Status::Synced ? QStringLiteral("Synchronisation terminée avec succès !")
                                                       : QStringLiteral("Erreur lors de la synchronisation.");
}

bool LocalSettingsModel::forceSync()
{
    if (!isOnline() || m_syncing)
        return false;
    setSyncing(true);
    // Counts are reloaded before syncing drops to false, so the notice arrives with fresh numbers.
    QCoro::connect(m_sync.triggerSync(), this, [this](const SyncResult& result) {
        loadCounters();
        setSyncing(false);
        Q_EMIT syncNotice(noticeFor(result));
    });
    return true;
}

std::optional<QString> LocalSettingsModel::emptyCacheRefusal()
{
    // The shown count may be stale (a change queued or pushed since): ask the outbox itself too,
    // since emptying it would lose a change that never reached the service.
    qint64 pending = m_counters.pending;
    // If the fresh count can't be read, the shown count alone decides; with 0 shown and 3 queued
    // now, pending is 3 and the emptying is refused.
    if (auto current = countPendingMutations(m_db))
        pending = std::max(pending, *current);
    if (pending > 0)
        return QStringLiteral("Attention : Vous avez des données non synchronisées ! Veuillez d'abord vous connecter "
                              "pour les pousser vers le serveur.");
    return std::nullopt;
}

DbResult<void> LocalSettingsModel::emptyCache()
{
    // Tables that are kept (balances, timetable, school-life records) point at pupils, classes and
    // staff: with the keys enforced the very first deletion would always fail. The keys are relaxed
    // for the emptying only; the next pull brings the same rows back.
    if (auto off = m_db.execute(QStringLiteral("PRAGMA foreign_keys = OFF")); !off) {
        qCCritical(lcLocalSettings).noquote() << "Erreur vidage cache:" << off.error().message;
        return std::unexpected(off.error());
    }
    DbResult<void> outcome;
    // A failed deletion stops the loop: earlier tables stay emptied and later ones keep their
    // rows.
    for (const QString& table : emptiedTables()) {
        auto deleted = m_db.execute(QStringLiteral("DELETE FROM ") + table);
        if (!deleted) {
            qCCritical(lcLocalSettings).noquote() << "Erreur vidage cache:" << deleted.error().message;
            outcome = std::unexpected(deleted.error());
            break;
        }
    }
    // Keys are switched back on even after a failed deletion; this error replaces the outcome only
    // when every deletion succeeded, so the first error is the one returned.
    if (auto on = m_db.execute(QStringLiteral("PRAGMA foreign_keys = ON")); !on && outcome) {
        qCCritical(lcLocalSettings).noquote() << "Erreur vidage cache:" << on.error().message;
        outcome = std::unexpected(on.error());
    }
    if (!outcome)
        return outcome;
    loadCounters();
    return {};
}

void LocalSettingsModel::setSyncing(bool syncing)
{
    if (syncing == m_syncing)
        return;
    m_syncing = syncing;
    Q_EMIT syncingChanged(syncing);
}
