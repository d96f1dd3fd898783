#pragma once

#include "store/DbService.h"
#include "store/LocalCounts.h"
#include "sync/PullMerge.h"

#include <QList>
#include <QObject>
#include "host/platform/ClockTimer.h"
#include <QVariantMap>

class Connectivity;
class SyncService;
struct SyncResult;

struct OfflineMutation;

// A row the service refused, told in plain French.
struct RefusedChange
{
    QString clientMutationId;
    QString what;   // "Paiement de 15 000 FCFA, reçu n° 12, KONÉ Awa"
    QString reason; // the service's own words
    QString recordedAt;
};

// The diagnostics of the sync status page: refused rows to deal with, pending outbox rows (at most
// 30, newest first), the sizes of the main local tables, the network flag, and a forced sync.
class SyncStatusModel final : public QObject
{
    Q_OBJECT
public:
    static constexpr int pendingLimit = 30;
    static constexpr int messageClearMs = 4000;

    SyncStatusModel(DbService& db, SyncService& sync, Connectivity& connectivity, QObject* parent = nullptr);

    // Reads the pending rows, then the table counts; a failed outbox read keeps what was shown.
    void load();
    // Runs (or joins) a sync and reports its result in the message.
    void forceSync();

    // Queues a copy of the refused row / sets it aside; a failure shows in the message.
    void resend(const QString& clientMutationId);
    void ignore(const QString& clientMutationId);

    const QList<RefusedChange>& refusedRows() const { return m_refused; }
    const QList<QVariantMap>& pendingRows() const { return m_pending; }
    const QList<TableCount>& tableCounts() const { return m_counts; }
    bool isBusy() const { return m_busy; }
    bool isOnline() const;
    QString message() const { return m_message; }
    // The figures of the last pull, in a sentence; empty before the first one.
    QString lastPullText() const { return m_lastPull; }

    // The message of a sync result ("failed" keeps the result's message).
    static QString messageFor(const SyncResult& result);
    // What an outbox row was, for a person: the kind of change, the amount, the pupil's name.
    static QString describe(DbService& db, const OfflineMutation& entry);
    // "Dernier pull : 637 690 lignes reçues, 12 écrites, en 4,8 s ; mémoire maximale 143 Mo."
    static QString pullSummary(const PullFigures& figures);

Q_SIGNALS:
    void refusedChanged();
    void pendingChanged();
    void countsChanged();
    void lastPullChanged();
    void busyChanged(bool busy);
    void messageChanged(const QString& message);
    void onlineChanged(bool online);

private:
    void setBusy(bool busy);
    void setMessage(const QString& message);

    DbService& m_db;
    SyncService& m_sync;
    Connectivity& m_connectivity;
    QList<RefusedChange> m_refused;
    QList<QVariantMap> m_pending;
    QList<TableCount> m_counts;
    bool m_busy = false;
    QString m_message;
    QString m_lastPull;
    ClockTimer m_clearTimer;
};
