#pragma once

#include "store/DbService.h"
#include "store/LocalCounts.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

class Connectivity;
class SyncService;
struct SyncResult;

// The diagnostics of the sync status page: pending outbox rows (at most 30, newest first), the
// sizes of the main local tables, the network flag, and a forced sync with its message.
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

    const QList<QVariantMap>& pendingRows() const { return m_pending; }
    const QList<TableCount>& tableCounts() const { return m_counts; }
    bool isBusy() const { return m_busy; }
    bool isOnline() const;
    QString message() const { return m_message; }

    // The message of a sync result ("failed" keeps the result's message).
    static QString messageFor(const SyncResult& result);

Q_SIGNALS:
    void pendingChanged();
    void countsChanged();
    void busyChanged(bool busy);
    void messageChanged(const QString& message);
    void onlineChanged(bool online);

private:
    void setBusy(bool busy);
    void setMessage(const QString& message);

    DbService& m_db;
    SyncService& m_sync;
    Connectivity& m_connectivity;
    QList<QVariantMap> m_pending;
    QList<TableCount> m_counts;
    bool m_busy = false;
    QString m_message;
    QTimer m_clearTimer;
};
