#pragma once

#include "store/DbService.h"
#include "sync/ApiClient.h"
#include "sync/AsyncResult.h"
#include "sync/Outbox.h"
#include "sync/PullMerge.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

class SettingsStore;

// A row the service refused during a cycle.
struct SyncRefusal
{
    QString entityType;
    QString action;
    QString message;
    bool operator==(const SyncRefusal&) const = default;
};

// The outcome of one sync request.
struct SyncResult
{
    enum class Status { Synced, Offline, Unauthenticated, Failed };
    Status status = Status::Failed;
    QString message; // set for Failed (and for the revocation's Unauthenticated)
    QList<SyncRefusal> refused; // rows the service refused in this cycle (and its follow-ups)

    static SyncResult synced() { return {Status::Synced, {}, {}}; }
    static SyncResult offline() { return {Status::Offline, {}, {}}; }
    static SyncResult unauthenticated(QString why = {}) { return {Status::Unauthenticated, std::move(why), {}}; }
    static SyncResult failed(QString message);

    // "synced", "offline", "unauthenticated" or "failed".
    QString statusText() const;
    bool operator==(const SyncResult&) const = default;
};

// Why a push or a pull failed: the service's refusal, no answer, or the local database.
struct SyncError
{
    QString message;
    std::optional<ApiError> api; // set when the service (or the HTTP layer) caused it
};

// The sync engine: the outbox, the push, the pull and the two workstation-wide service events
// (receipt-book allocation and revocation). One per interface; lives on the interface's thread.
class SyncService final : public QObject
{
    Q_OBJECT
public:
    SyncService(DbService& db, ApiClient& api, SettingsStore& settings, QObject* parent = nullptr);
    ~SyncService() override;

    static QString pushPath() { return QStringLiteral("/desktop/sync/push"); }
    static QString pullPath() { return QStringLiteral("/desktop/sync/pull"); }
    static QString receiptBookPath() { return QStringLiteral("/desktop/finance/receipt-book/allocate"); }
    static QString tokenKey() { return QStringLiteral("orsel_auth_token"); }
    static QString userKey() { return QStringLiteral("orsel_user"); }
    static QString noMessageFailure() { return QStringLiteral("Synchronisation impossible."); }
    static QString noReasonRefusal() { return QStringLiteral("Modification refusée par le service."); }

    // Limits of one push request: the outbox goes in id order, in batches no larger than these.
    struct PushLimits
    {
        int rows = 500;
        qsizetype bytes = 2 * 1024 * 1024;
    };
    void setPushLimits(PushLimits limits) { m_pushLimits = limits; }

    // Stores one PENDING outbox row; when the network is up, starts a sync without waiting for it.
    DbResult<QString> queueMutation(const QString& entityType, const std::optional<QString>& entityId,
                                    const QString& action, const QJsonObject& payload);

    // A feature's local write and its outbox entry, committed together or not at all
    // (the write runs inside the transaction on the interface's connection). Returns the
    // client_mutation_id; starts a sync like queueMutation.
    DbResult<QString> recordChange(const std::function<DbResult<void>()>& localWrite, const MutationRequest& request);
    // The same for a change that makes several entries (an exam session: one per pupil): the local
    // write and every entry commit together or not at all. Returns the client_mutation_ids in order.
    DbResult<QStringList> recordChanges(const std::function<DbResult<void>()>& localWrite,
                                        const QList<MutationRequest>& requests);

    // One cycle at a time: a caller arriving during a sync receives that sync's result. Never fails.
    QCoro::Task<SyncResult> triggerSync();
    bool isSyncing() const { return m_inFlight.has_value(); }
    // A sync runs and nothing had been pulled on this workstation before it: the views that need the
    // pull's data say so instead of showing empty lists.
    bool isFirstPullRunning() const { return m_inFlight.has_value() && m_firstPull; }

    QCoro::Task<std::expected<void, SyncError>> pushMutations();
    QCoro::Task<std::expected<void, SyncError>> pullUpdates();
    DbResult<void> reconcileStudentId(const QString& localId, const QString& serverId);
    // True when a new receipt book was stored. Never fails.
    QCoro::Task<bool> allocateReceiptBook();
    // Purges the workstation's sensitive local data, ends the session and asks for an interface restart.
    void handleTerminalRevoked();

    // Queues a copy of a refused row (new client_mutation_id) and starts a sync like recordChange.
    DbResult<QString> resendRefused(const QString& clientMutationId);
    DbResult<void> ignoreRefused(const QString& clientMutationId);

    // Whether the last cycle was ended by a revocation (tests and the headless command).
    bool wasRevoked() const { return m_revoked; }
    // Figures of the last pull this engine ran to its end (also kept in sync_metadata).
    const std::optional<PullFigures>& lastPullFigures() const { return m_lastPull; }

    // Test and benchmark hooks.
    void setMergeOptions(PullMerge::Options options) { m_mergeOptions = options; }
    // Runs the merge on the interface thread instead of a worker (the benchmark's side-by-side run).
    void setMergeOnWorker(bool worker) { m_mergeOnWorker = worker; }

Q_SIGNALS:
    // The root connects this to the interface restart (back to the sign-in view). Emitted after the
    // sync cycle has ended; a queued connection is still the safer choice.
    void interfaceRestartRequested();
    void syncStarted();
    void syncFinished(const SyncResult& result);
    // The outbox changed (a change recorded, a push acknowledged, a refusal dealt with).
    void outboxChanged();
    // Rows of the running pull merged so far, of the rows its answer holds.
    void pullProgress(qint64 merged, qint64 total);

private:
    QCoro::Task<SyncResult> runCycle();
    QCoro::Task<std::expected<bool, SyncError>> pushBatch(qint64& lastId);
    // After an acknowledgement: a local failure of the re-key is handled for that row alone.
    void rekeyAcknowledged(const QString& localId, const QString& serverId);
    // Rows read and rows written.
    QCoro::Task<std::expected<std::pair<qint64, qint64>, SyncError>>
    mergeAnswer(std::shared_ptr<PullAnswer> answer, QByteArray etag, qint64 outboxSeq,
                std::shared_ptr<PullMerge::StoredAhead> storedAhead = {});
    DbResult<void> recordPull(const QString& pulledAt, const PullFigures& figures);
    // Commits by other connections and rows changed by this one: equal stamps, no write between.
    std::pair<qint64, qint64> writeStamp();
    void startSyncWhenOnline();

    DbService& m_db;
    ApiClient& m_api;
    SettingsStore& m_settings;
    std::optional<AsyncResult<SyncResult>> m_inFlight;
    bool m_revoked = false;
    bool m_firstPull = false;
    bool m_restartPending = false;
    bool m_mergeOnWorker = true;
    PullMerge::Options m_mergeOptions;
    PushLimits m_pushLimits;
    QList<SyncRefusal> m_cycleRefusals;
    std::optional<PullFigures> m_lastPull;
    std::optional<std::pair<qint64, qint64>> m_pullStamp; // after this engine's last pull
};
