/*
 * Holds the hub's counters and sync state for its view, and reports the outcome of a sync started
 * from the hub. The counters come from Timetable::hubCounts and are read again after every sync
 * the service finishes, whoever started it. After a hub-started sync a result message is set. The
 * single-shot timer clears it messageClearMs later, and the next synchronize clears it at once.
 */
#include "attendance/TimetableHubModel.h"

#include "sync/Connectivity.h"
#include "sync/SyncService.h"

#include <QCoroTask>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTimetable, "korvane.timetable")

TimetableHubModel::TimetableHubModel(DbService& db, SyncService& sync, Connectivity& connectivity, QObject* parent)
    : QObject(parent), m_db(db), m_sync(sync), m_connectivity(connectivity)
{
    // Because the timer is single-shot, each start clears the message once. synchronize restarts
    // it after every result.
    m_clearTimer.setSingleShot(true);
    m_clearTimer.setInterval(messageClearMs);
    connect(&m_clearTimer, &ClockTimer::timeout, this, [this] { setMessage({}, false); });
    connect(&connectivity, &Connectivity::onlineChanged, this, &TimetableHubModel::syncStateChanged);
    connect(&sync, &SyncService::syncStarted, this, &TimetableHubModel::syncStateChanged);
    // The counters are reloaded after any finished sync, not only after one started here.
    connect(&sync, &SyncService::syncFinished, this, [this] {
        load();
        Q_EMIT syncStateChanged();
    });
}

bool TimetableHubModel::load()
{
    auto counts = Timetable::hubCounts(m_db);
    if (!counts) {
        qCWarning(lcTimetable).noquote() << "[EDT] Lecture des compteurs impossible :" << counts.error().message;
        return false;
    }
    m_counts = *counts;
    Q_EMIT countsChanged();
    return true;
}

QString TimetableHubModel::lastPullLine() const
{
    if (m_counts.lastPullAt.isEmpty())
        return {};
    return QStringLiteral("Dernière synchro : ") + Timetable::lastPullText(m_counts.lastPullAt);
}

bool TimetableHubModel::showsStartNotice() const
{
    return m_counts.lessons == 0 && m_counts.periods == 0 && m_counts.lastPullAt.isEmpty();
}

bool TimetableHubModel::isOnline() const
{
    return m_connectivity.isOnline();
}

bool TimetableHubModel::isSyncing() const
{
    return m_sync.isSyncing();
}

QString TimetableHubModel::syncButtonText() const
{
    return isSyncing() ? QStringLiteral("Synchronisation…") : QStringLiteral("Synchroniser");
}

QString TimetableHubModel::messageFor(const SyncResult& result, bool reloaded)
{
    if (result.status == SyncResult::Status::Synced && reloaded)
        return QStringLiteral("Synchronisation terminée.");
    return QStringLiteral("Échec de la synchronisation.");
}

void TimetableHubModel::synchronize()
{
    // Offline, or while a sync runs, the call does nothing.
    if (!canSync())
        return;
    m_clearTimer.stop();
    setMessage({}, false);
    // The sync belongs to the interface; this page may be gone when it ends.
    QCoro::connect(m_sync.triggerSync(), this, [this](const SyncResult& result) {
        // The message marks a failure when the result is not synced or the counters could not be
        // read again. For example, a synced result with a failed reload still shows "Échec de la
        // synchronisation." in the failure tone.
        const bool reloaded = load();
        const QString text = messageFor(result, reloaded);
        setMessage(text, result.status != SyncResult::Status::Synced || !reloaded);
        m_clearTimer.start();
        Q_EMIT syncStateChanged();
    });
    // Emitted right away so the view reads the sync state without waiting for the result.
    Q_EMIT syncStateChanged();
}

void TimetableHubModel::setMessage(const QString& message, bool failure)
{
    m_message = message;
    m_failure = failure;
    Q_EMIT messageChanged(message);
}
