#pragma once

#include "attendance/Timetable.h"

#include <QObject>
#include "host/platform/ClockTimer.h"

class Connectivity;
class SyncService;
struct SyncResult;

// The timetable hub: four counters, the last pull, and a sync button that follows the engine
// (busy while any sync runs, whoever started it). The counters are read again after every sync.
class TimetableHubModel final : public QObject
{
    Q_OBJECT
public:
    static constexpr int messageClearMs = 4000;

    TimetableHubModel(DbService& db, SyncService& sync, Connectivity& connectivity, QObject* parent = nullptr);

    // False when the counters could not be read (the earlier ones stay).
    bool load();
    const Timetable::HubCounts& counts() const { return m_counts; }
    // "Dernière synchro : 16/12/2026 08:05:13"; empty when no pull is known.
    QString lastPullLine() const;
    // No lesson, no period and no pull yet.
    bool showsStartNotice() const;

    bool isOnline() const;
    bool isSyncing() const;
    bool canSync() const { return isOnline() && !isSyncing(); }
    // "Synchroniser", or "Synchronisation…" while a sync runs.
    QString syncButtonText() const;

    // Runs a sync (or joins the one running), then reads the counters again.
    void synchronize();
    QString message() const { return m_message; }
    bool messageIsFailure() const { return m_failure; }

    // "Synchronisation terminée." only for a "synced" result.
    static QString messageFor(const SyncResult& result, bool reloaded);

Q_SIGNALS:
    void countsChanged();
    void syncStateChanged();
    void messageChanged(const QString& message);

private:
    void setMessage(const QString& message, bool failure);

    DbService& m_db;
    SyncService& m_sync;
    Connectivity& m_connectivity;
    Timetable::HubCounts m_counts;
    QString m_message;
    bool m_failure = false;
    ClockTimer m_clearTimer;
};
