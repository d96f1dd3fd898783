#pragma once

#include "store/DbService.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include "host/platform/ClockTimer.h"

class Connectivity;
class SyncService;
struct SyncResult;

// The frame's one line of sync state, in plain French: what a person must know about their
// changes at a glance (refused, waiting, offline, or when the last sync ended).
class SyncStateLine final : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Synced, NeverSynced, Syncing, Pending, Offline, Refused };

    // What the line shows; the refused kind links to the diagnostics.
    struct State
    {
        Kind kind = Kind::NeverSynced;
        QString text;
        bool operator==(const State&) const = default;
    };

    SyncStateLine(DbService& db, SyncService& sync, Connectivity& connectivity, QObject* parent = nullptr);

    static QString lastSyncKey() { return QStringLiteral("last_synced_at"); }
    static QString diagnosticsPath() { return QStringLiteral("/sync-status"); }

    // Reads the outbox and the last sync time again.
    void refresh();
    const State& state() const { return m_state; }

    // The line for these facts (a pure function: the tests' table).
    static State stateFor(bool online, bool syncing, int refused, int pending, const QDateTime& oldestPendingUtc,
                          const QDateTime& lastSyncUtc, const QDateTime& nowUtc);
    // "moins d'une minute", "12 min", "2 h", "3 j"
    static QString age(qint64 seconds);

Q_SIGNALS:
    void changed(const SyncStateLine::State& state);

private:
    DbService& m_db;
    SyncService& m_sync;
    Connectivity& m_connectivity;
    State m_state;
    ClockTimer m_ageTimer;
};
