/*
 * Works out the frame's single sync line from the outbox, sync_metadata, the sync service and
 * connectivity. Sync and connectivity signals, plus a one-minute timer that lets ages advance, all
 * call refresh. refresh queries the database, passes the facts to the pure stateFor, and emits
 * changed only when the result differs from the stored state. The constructor runs refresh once,
 * so state() is already filled when a label first reads it.
 */
#include "sync/status/SyncStateLine.h"

#include "host/platform/Clock.h"
#include "sync/Connectivity.h"
#include "sync/Outbox.h"
#include "sync/SyncService.h"

#include <QTimeZone>

namespace {
// The outbox and the metadata stamp rows with SQLite's UTC clock, without a zone.
QDateTime utcStamp(const QVariant& value)
{
    const QString text = value.toString();
    // The SQLite form is tried first, then ISO with milliseconds. An empty or unparsable value
    // gives an invalid QDateTime, which stateFor treats as unknown.
    QDateTime when = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!when.isValid())
        when = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!when.isValid())
        return {};
    // A zoneless parse comes back as local time. It is relabelled as UTC without shifting its
    // clock fields, while an ISO value carrying an offset keeps that offset.
    if (when.timeSpec() == Qt::LocalTime)
        when.setTimeZone(QTimeZone::utc());
    return when;
}

QString plural(int n, const QString& one, const QString& many)
{
    // Only n > 1 takes the plural form, so one row reads "1 modification refusée".
    return QString::number(n) + QLatin1Char(' ') + (n > 1 ? many : one);
}
} // namespace

SyncStateLine::SyncStateLine(DbService& db, SyncService& sync, Connectivity& connectivity, QObject* parent)
    : QObject(parent), m_db(db), m_sync(sync), m_connectivity(connectivity)
{
    connect(&sync, &SyncService::outboxChanged, this, &SyncStateLine::refresh);
    connect(&sync, &SyncService::syncStarted, this, &SyncStateLine::refresh);
    connect(&sync, &SyncService::syncFinished, this, &SyncStateLine::refresh);
    connect(&connectivity, &Connectivity::onlineChanged, this, &SyncStateLine::refresh);
    // The ages move on by themselves.
    m_ageTimer.setInterval(60 * 1000);
    connect(&m_ageTimer, &ClockTimer::timeout, this, &SyncStateLine::refresh);
    m_ageTimer.start();
    refresh();
}

QString SyncStateLine::age(qint64 seconds)
{
    // Each unit truncates downward: 3599 s gives "59 min", 7199 s gives "1 h", and 90000 s gives
    // "1 j".
    if (seconds < 60)
        return QStringLiteral("moins d'une minute");
    if (seconds < 3600)
        return QStringLiteral("%1 min").arg(seconds / 60);
    if (seconds < 86400)
        return QStringLiteral("%1 h").arg(seconds / 3600);
    return QStringLiteral("%1 j").arg(seconds / 86400);
}

SyncStateLine::State SyncStateLine::stateFor(bool online, bool syncing, int refused, int pending,
                                             const QDateTime& oldestPendingUtc, const QDateTime& lastSyncUtc,
                                             const QDateTime& nowUtc)
{
    // Refused rows come first: only a person can deal with them, online or not.
    if (refused > 0)
        return {Kind::Refused, plural(refused, QStringLiteral("modification refusée"),
                                      QStringLiteral("modifications refusées")) +
                                   QStringLiteral(" — voir le diagnostic")};
    // The order of the checks sets the priority: offline beats syncing, syncing beats the pending
    // count, and the pending count beats the last-sync time.
    if (!online)
        return {Kind::Offline, QStringLiteral("Hors ligne — données locales")};
    if (syncing)
        return {Kind::Syncing, QStringLiteral("Synchronisation en cours…")};
    if (pending > 0) {
        QString text = plural(pending, QStringLiteral("modification en attente"),
                              QStringLiteral("modifications en attente"));
        if (oldestPendingUtc.isValid()) {
            // Clamped at zero, so a stamp later than nowUtc reads "moins d'une minute". Example:
            // oldest row at 10:00 UTC and now 10:25 gives 1500 s, shown as "(depuis 25 min)" for
            // one row or "(la plus ancienne depuis 25 min)" for several.
            const qint64 waited = std::max<qint64>(0, oldestPendingUtc.secsTo(nowUtc));
            text += (pending > 1 ? QStringLiteral(" (la plus ancienne depuis ") : QStringLiteral(" (depuis ")) +
                    age(waited) + QLatin1Char(')');
        }
        return {Kind::Pending, text};
    }
    if (!lastSyncUtc.isValid())
        return {Kind::NeverSynced, QStringLiteral("Pas encore synchronisé")};
    // The stored UTC time is shown in the workstation's local time.
    return {Kind::Synced, QStringLiteral("Synchronisé à ") + lastSyncUtc.toLocalTime().toString(QStringLiteral("HH:mm"))};
}

void SyncStateLine::refresh()
{
    int refused = 0;
    // A failed read of the refused rows leaves the count at 0.
    if (auto rows = Outbox::refused(m_db))
        refused = int(rows->size());
    int pending = 0;
    QDateTime oldest;
    // COUNT(*) always yields one row. The subquery takes the pending row with the lowest id as the
    // oldest, so its created_at is NULL when none are pending.
    if (auto rows = m_db.select(QStringLiteral("SELECT COUNT(*) AS n, (SELECT created_at FROM offline_mutations WHERE "
                                               "status = 'PENDING' ORDER BY id LIMIT 1) AS oldest FROM "
                                               "offline_mutations WHERE status = 'PENDING'"));
        rows && !rows->isEmpty()) {
        pending = int(rows->first().value("n").toLongLong());
        oldest = utcStamp(rows->first().value("oldest"));
    }
    QDateTime last;
    if (auto rows = m_db.select(QStringLiteral("SELECT value FROM sync_metadata WHERE key = $1"), {lastSyncKey()});
        rows && !rows->isEmpty())
        last = utcStamp(rows->first().value("value"));

    const State next = stateFor(m_connectivity.isOnline(), m_sync.isSyncing(), refused, pending, oldest, last,
                                Clock::nowUtc());
    // The comparison covers both kind and text, so timer ticks that change neither emit nothing.
    if (next == m_state)
        return;
    m_state = next;
    Q_EMIT changed(m_state);
}
