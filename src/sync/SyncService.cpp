#include "sync/SyncService.h"

#include "host/platform/Clock.h"
#include "host/platform/Platform.h"
#include "session/SettingsStore.h"
#include "sync/LocalRows.h"
#include "sync/ProcessMemory.h"
#include "sync/PullDownload.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>

#include <sqlite3.h>

#include <cmath>
#include <memory>
#include <utility>

Q_LOGGING_CATEGORY(lcSync, "korvane.sync")
Q_LOGGING_CATEGORY(lcFinance, "korvane.finance")

namespace {

// Every table whose rows point to a pupil, the four of the re-keying rule first. Moving them all
// keeps a pupil re-keyable whatever was recorded for it offline (a row left behind would block
// the delete, fail every later push and so hold back the whole outbox).
const char* const kPupilReferences[] = {
    "attendances",
    "grades",
    "offline_payments",
    "student_balances",
    "offline_signalements",
    "offline_exam_results",
    "offline_absence_justifications",
    "payment_deadlines",
    "offline_payment_promises",
    "offline_wave_deposits",
    "offline_demandes_raf",
    "offline_supply_distributions",
    "offline_sorties_anticipees",
    "offline_class_seating",
    "offline_billets_reprise",
    "offline_infirmerie_visites",
    "offline_cantine_pointages",
    "offline_transport_pointages",
    "offline_book_loans",
    "offline_internat_pointages",
    "offline_regularisations_trop_percu",
};

// Purged, in this order, when the service revokes the workstation.
const char* const kRevocationPurge[] = {
    "offline_mutations", "offline_payments", "offline_cash_movements", "offline_cash_closures", "preinscription_drafts",
};

SyncError fromApi(const ApiError& error)
{
    return SyncError{error.message, error};
}

SyncError fromDb(const DbError& error)
{
    return SyncError{error.message, std::nullopt};
}

bool isRevocation(const ApiError& error)
{
    return error.isHttp() && error.status == 403 && error.message.contains(QStringLiteral("révoqué"));
}

// A whole number sent as a number or as its text.
std::optional<qint64> wholeNumber(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::trunc(d) == d && std::abs(d) < 9007199254740992.0)
            return qint64(d);
        return std::nullopt;
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

struct MergeOutcome
{
    std::optional<QString> error;
    qint64 rowsRead = 0;
    qint64 rowsWritten = 0;
};

} // namespace

SyncResult SyncResult::failed(QString message)
{
    return {Status::Failed, message.isEmpty() ? SyncService::noMessageFailure() : std::move(message), {}};
}

QString SyncResult::statusText() const
{
    switch (status) {
    case Status::Synced:
        return QStringLiteral("synced");
    case Status::Offline:
        return QStringLiteral("offline");
    case Status::Unauthenticated:
        return QStringLiteral("unauthenticated");
    case Status::Failed:
        break;
    }
    return QStringLiteral("failed");
}

SyncService::SyncService(DbService& db, ApiClient& api, SettingsStore& settings, QObject* parent)
    : QObject(parent), m_db(db), m_api(api), m_settings(settings)
{
}

SyncService::~SyncService() = default;

void SyncService::startSyncWhenOnline()
{
    if (Platform::network().isOnline())
        auto running = triggerSync(); // not awaited: the view goes on; the task finishes on its own
}

DbResult<QString> SyncService::queueMutation(const QString& entityType, const std::optional<QString>& entityId,
                                             const QString& action, const QJsonObject& payload)
{
    qCInfo(lcSync).noquote()
        << QStringLiteral("[Outbox] Mise en file d'attente de la mutation : %1 sur %2").arg(action, entityType);
    auto stored = Outbox::insert(m_db, MutationRequest{entityType, entityId, action, payload});
    if (!stored)
        return stored;
    Q_EMIT outboxChanged();
    startSyncWhenOnline();
    return stored;
}

DbResult<QString> SyncService::resendRefused(const QString& clientMutationId)
{
    auto queued = Outbox::resend(m_db, clientMutationId);
    if (!queued)
        return queued;
    Q_EMIT outboxChanged();
    startSyncWhenOnline();
    return queued;
}

DbResult<void> SyncService::ignoreRefused(const QString& clientMutationId)
{
    auto ignored = Outbox::ignore(m_db, clientMutationId);
    if (ignored)
        Q_EMIT outboxChanged();
    return ignored;
}

DbResult<QString> SyncService::recordChange(const std::function<DbResult<void>()>& localWrite,
                                            const MutationRequest& request)
{
    qCInfo(lcSync).noquote() << QStringLiteral("[Outbox] Mise en file d'attente de la mutation : %1 sur %2")
                                    .arg(request.action, request.entityType);
    QString clientMutationId;
    auto committed = m_db.transaction([&]() -> DbResult<void> {
        if (auto written = localWrite(); !written)
            return written;
        auto stored = Outbox::insert(m_db, request);
        if (!stored)
            return std::unexpected(stored.error());
        clientMutationId = *stored;
        return {};
    });
    if (!committed)
        return std::unexpected(committed.error());
    Q_EMIT outboxChanged();
    startSyncWhenOnline();
    return clientMutationId;
}

DbResult<QStringList> SyncService::recordChanges(const std::function<DbResult<void>()>& localWrite,
                                                 const QList<MutationRequest>& requests)
{
    for (const MutationRequest& request : requests)
        qCInfo(lcSync).noquote() << QStringLiteral("[Outbox] Mise en file d'attente de la mutation : %1 sur %2")
                                        .arg(request.action, request.entityType);
    QStringList clientMutationIds;
    auto committed = m_db.transaction([&]() -> DbResult<void> {
        if (auto written = localWrite(); !written)
            return written;
        for (const MutationRequest& request : requests) {
            auto stored = Outbox::insert(m_db, request);
            if (!stored)
                return std::unexpected(stored.error());
            clientMutationIds.append(*stored);
        }
        return {};
    });
    if (!committed)
        return std::unexpected(committed.error());
    Q_EMIT outboxChanged();
    startSyncWhenOnline();
    return clientMutationIds;
}

QCoro::Task<SyncResult> SyncService::triggerSync()
{
    if (m_inFlight) {
        const AsyncResult<SyncResult> running = *m_inFlight;
        co_return co_await running;
    }
    if (!Platform::network().isOnline()) {
        qCInfo(lcSync).noquote() << "[Sync] Réseau indisponible. Synchronisation reportée.";
        co_return SyncResult::offline();
    }
    if (m_settings.text(tokenKey()).isEmpty())
        co_return SyncResult::unauthenticated();

    const AsyncResult<SyncResult> outcome(this);
    m_inFlight = outcome;
    m_revoked = false;
    m_cycleRefusals.clear();
    auto pulledBefore = m_db.select(QStringLiteral("SELECT 1 FROM sync_metadata WHERE key = 'last_pull_at'"));
    m_firstPull = pulledBefore && pulledBefore->isEmpty();
    Q_EMIT syncStarted();

    QPointer<SyncService> self(this);
    SyncResult result = co_await runCycle();
    // A change recorded while the cycle ran was not in its push: one follow-up cycle sends it at once.
    // Callers arriving meanwhile share this whole run. The bound only guards against a runaway.
    for (int followUps = 0; self && followUps < 3 && result.status == SyncResult::Status::Synced; ++followUps) {
        auto waiting = m_db.select(QStringLiteral("SELECT 1 FROM offline_mutations WHERE status = 'PENDING' LIMIT 1"));
        if (!waiting || waiting->isEmpty())
            break;
        qCInfo(lcSync).noquote() << "[Sync] Modifications enregistrées pendant la synchronisation : nouveau cycle.";
        result = co_await runCycle();
    }
    if (self) {
        result.refused = m_cycleRefusals;
        if (result.status == SyncResult::Status::Synced) {
            // This bookkeeping write is the engine's own: it does not make the next pull a whole one.
            const bool pullStampCurrent = m_pullStamp && *m_pullStamp == writeStamp();
            auto stamped = m_db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_metadata (key, value) VALUES ($1, $2)"),
                                        {QStringLiteral("last_synced_at"), Clock::nowIsoUtc()});
            if (!stamped)
                qCWarning(lcSync).noquote() << "[Sync] Heure de synchronisation non enregistrée :" << stamped.error().message;
            if (pullStampCurrent)
                m_pullStamp = writeStamp();
        }
    }

    outcome.set(result);
    if (self) {
        m_inFlight.reset();
        m_firstPull = false;
        const bool restart = std::exchange(m_restartPending, false);
        Q_EMIT outboxChanged();
        Q_EMIT syncFinished(result);
        // Last: the restart may destroy this engine, and nothing of it is touched afterwards.
        if (restart && self)
            Q_EMIT interfaceRestartRequested();
    }
    co_return result;
}

QCoro::Task<SyncResult> SyncService::runCycle()
{
    QPointer<SyncService> self(this);
    auto pushed = co_await pushMutations();
    if (!self)
        co_return SyncResult::failed({});
    if (!pushed) {
        qCCritical(lcSync).noquote() << "[Sync] Erreur lors de la synchronisation globale :" << pushed.error().message;
        co_return SyncResult::failed(pushed.error().message);
    }
    if (m_revoked)
        co_return SyncResult::unauthenticated(QStringLiteral("Terminal révoqué."));
    auto pulled = co_await pullUpdates();
    if (!self)
        co_return SyncResult::failed({});
    if (!pulled) {
        qCCritical(lcSync).noquote() << "[Sync] Erreur lors de la synchronisation globale :" << pulled.error().message;
        co_return SyncResult::failed(pulled.error().message);
    }
    if (m_revoked)
        co_return SyncResult::unauthenticated(QStringLiteral("Terminal révoqué."));
    co_return SyncResult::synced();
}

QCoro::Task<std::expected<void, SyncError>> SyncService::pushMutations()
{
    qCInfo(lcSync).noquote() << "[Sync] Début du Push (Envoi des modifications locales)...";
    auto waiting = m_db.select(QStringLiteral("SELECT COUNT(*) AS n FROM offline_mutations WHERE status = 'PENDING'"));
    if (!waiting) {
        qCCritical(lcSync).noquote() << "[Sync] Échec du push :" << waiting.error().message;
        co_return std::unexpected(fromDb(waiting.error()));
    }
    const qint64 count = waiting->first().value("n").toLongLong();
    if (count == 0) {
        qCInfo(lcSync).noquote() << "[Sync] Aucune modification en attente.";
        co_return std::expected<void, SyncError>{};
    }
    qCInfo(lcSync).noquote() << QStringLiteral("[Sync] %1 modification(s) à envoyer à Laravel...").arg(count);

    // Batch after batch in id order, each one marked before the next is sent: an interruption
    // loses nothing, and the service's idempotency absorbs a batch sent twice.
    QPointer<SyncService> self(this);
    qint64 lastId = 0;
    for (;;) {
        auto sent = co_await pushBatch(lastId);
        if (!self)
            co_return std::unexpected(SyncError{});
        if (!sent)
            co_return std::unexpected(sent.error());
        if (!*sent || m_revoked)
            break;
    }
    qCInfo(lcSync).noquote() << "[Sync] Push terminé avec succès.";
    co_return std::expected<void, SyncError>{};
}

QCoro::Task<std::expected<bool, SyncError>> SyncService::pushBatch(qint64& lastId)
{
    auto rows = Outbox::pendingAfter(m_db, lastId, m_pushLimits.rows);
    if (!rows) {
        qCCritical(lcSync).noquote() << "[Sync] Échec du push :" << rows.error().message;
        co_return std::unexpected(fromDb(rows.error()));
    }
    if (rows->isEmpty())
        co_return false;

    QJsonArray body;
    QList<OfflineMutation> batch;
    qsizetype bytes = 2;
    for (OfflineMutation& m : *rows) {
        const QJsonObject item{
            {QStringLiteral("id"), double(m.id)},
            {QStringLiteral("client_mutation_id"), m.clientMutationId},
            {QStringLiteral("entity_type"), m.entityType},
            {QStringLiteral("entity_id"), m.entityId ? QJsonValue(*m.entityId) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("action"), m.action},
            {QStringLiteral("payload"), m.payload},
            {QStringLiteral("created_at"), m.createdAt},
            {QStringLiteral("status"), m.status},
        };
        const qsizetype size = ApiClient::jsonText(item).size() + 1;
        // A row larger than the limit still goes, alone.
        if (!batch.isEmpty() && bytes + size > m_pushLimits.bytes)
            break;
        bytes += size;
        body.append(item);
        batch.append(std::move(m));
    }
    lastId = batch.constLast().id;

    QPointer<SyncService> self(this);
    auto answer = co_await m_api.post(pushPath(), body);
    if (!self)
        co_return std::unexpected(SyncError{});
    if (!answer) {
        if (isRevocation(answer.error())) {
            handleTerminalRevoked();
            co_return false;
        }
        qCCritical(lcSync).noquote() << "[Sync] Échec du push :" << answer.error().message;
        co_return std::unexpected(fromApi(answer.error()));
    }
    qCInfo(lcSync).noquote() << "[Sync] Laravel a accusé réception et validé l'idempotence.";

    const QJsonObject results = answer->toObject().value(QLatin1StringView("mutation_results")).toObject();
    QHash<QString, Outbox::Refusal> refused;
    for (const OfflineMutation& m : std::as_const(batch)) {
        const QJsonObject result = results.value(m.clientMutationId).toObject();
        if (result.value(QLatin1StringView("status")).toString() == QLatin1String("rejected")) {
            QString message = result.value(QLatin1StringView("message")).toString().trimmed();
            if (message.isEmpty())
                message = noReasonRefusal();
            qCWarning(lcSync).noquote()
                << QStringLiteral("[Sync] Modification refusée par le service : %1 %2 : %3")
                       .arg(m.entityType, m.action, message);
            refused.insert(m.clientMutationId, Outbox::Refusal{message});
            m_cycleRefusals.append(SyncRefusal{m.entityType, m.action, message});
            continue;
        }
        if (m.entityType != QLatin1String("student") || !m.entityId || m.entityId->isEmpty())
            continue;
        const QJsonValue serverId = result.value(QLatin1StringView("server_eleve_id"));
        if (!serverId.isString() && !serverId.isDouble())
            continue;
        const QString serverText = PullMerge::textOf(serverId);
        if (!serverText.isEmpty())
            rekeyAcknowledged(*m.entityId, serverText);
    }

    if (auto marked = Outbox::acknowledge(m_db, batch, refused); !marked) {
        qCCritical(lcSync).noquote() << "[Sync] Échec du push :" << marked.error().message;
        co_return std::unexpected(fromDb(marked.error()));
    }
    Q_EMIT outboxChanged();
    co_return true;
}

void SyncService::rekeyAcknowledged(const QString& localId, const QString& serverId)
{
    auto rekeyed = reconcileStudentId(localId, serverId);
    if (!rekeyed) {
        // The service holds the pupil already: the push stays acknowledged (resending it would fail
        // the same way forever); the local copy waits under its old key for the next pull.
        qCWarning(lcSync).noquote() << QStringLiteral("[Sync] Réattribution impossible de l'élève %1 vers %2 : %3")
                                           .arg(localId, serverId, rekeyed.error().message);
    }
}

DbResult<void> SyncService::reconcileStudentId(const QString& localId, const QString& serverId)
{
    if (localId == serverId) {
        auto cleared = m_db.execute(QStringLiteral("UPDATE students SET is_local_only = 0 WHERE id = $1"), {localId});
        if (!cleared)
            return std::unexpected(cleared.error());
        return {};
    }
    // One transaction: a crash or a refused statement leaves the pupil wholly under its old key.
    return m_db.transaction([&]() -> DbResult<void> {
        auto local = m_db.select(
            QStringLiteral("SELECT first_name, last_name, class_id, revision_id FROM students WHERE id = $1"),
            {localId});
        if (!local)
            return std::unexpected(local.error());
        const bool existed = !local->isEmpty();
        if (existed) {
            const DbRow& pupil = local->first();
            auto written = m_db.execute(
                QStringLiteral("INSERT INTO students (id, first_name, last_name, class_id, revision_id, is_local_only) "
                               "VALUES ($1, $2, $3, $4, $5, 0) ON CONFLICT(id) DO UPDATE SET "
                               "first_name = excluded.first_name, last_name = excluded.last_name, "
                               "class_id = excluded.class_id, revision_id = excluded.revision_id, is_local_only = 0"),
                {serverId, pupil.value("first_name"), pupil.value("last_name"), pupil.value("class_id"),
                 pupil.value("revision_id")});
            if (!written)
                return std::unexpected(written.error());
        }
        for (const char* table : kPupilReferences) {
            auto moved = m_db.execute(
                // A row the service's pupil already has (the same mark, its balance) gives way to
                // the local duplicate: the pull that follows brings the service's own again.
                QStringLiteral("UPDATE OR REPLACE %1 SET student_id = $1 WHERE student_id = $2")
                    .arg(QLatin1String(table)),
                {serverId, localId});
            if (!moved)
                return std::unexpected(moved.error());
        }
        if (existed) {
            if (auto removed = m_db.execute(QStringLiteral("DELETE FROM students WHERE id = $1"), {localId}); !removed)
                return std::unexpected(removed.error());
        }
        // A view opened before the re-key still holds the old id: its next write finds the new one.
        auto remembered = m_db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_metadata (key, value) VALUES ($1, $2)"),
                                       {LocalRows::replacedPupilKey(localId), serverId});
        if (!remembered)
            return std::unexpected(remembered.error());
        return {};
    });
}

QCoro::Task<std::expected<void, SyncError>> SyncService::pullUpdates()
{
    qCInfo(lcSync).noquote() << "[Sync] Début du Pull (Récupération des nouveautés Laravel)...";
    QElapsedTimer clock;
    clock.start();
    ProcessMemory::startPeak();
    const auto fail = [](const QString& message) -> std::expected<void, SyncError> {
        qCCritical(lcSync).noquote() << "[Sync] Échec du pull :" << message;
        return std::unexpected(SyncError{message, std::nullopt});
    };

    // Conditional when the last merged answer named itself and nothing was recorded here since:
    // a change recorded meanwhile may have been refused, and only a whole answer puts it right.
    qint64 outboxSeq = 0;
    QByteArray etag;
    if (auto known = m_db.select(
            QStringLiteral("SELECT (SELECT seq FROM sqlite_sequence WHERE name = 'offline_mutations') AS seq, "
                           "(SELECT value FROM sync_metadata WHERE key = $1) AS etag, "
                           "(SELECT value FROM sync_metadata WHERE key = $2) AS etag_seq"),
            {PullMerge::etagKey(), PullMerge::etagOutboxKey()});
        known && !known->isEmpty()) {
        const DbRow& row = known->first();
        outboxSeq = row.value(QStringLiteral("seq")).toLongLong();
        if (row.value(QStringLiteral("etag_seq")).toString() == QString::number(outboxSeq))
            etag = row.value(QStringLiteral("etag")).toString().toLatin1();
    }
    // A write by any connection since this engine's last pull (a repair by hand, a tool) is seen
    // here too: the whole answer is then asked for.
    if (m_pullStamp && *m_pullStamp != writeStamp())
        etag.clear();
    ApiHeaders headers;
    if (!etag.isEmpty())
        headers.insert("If-None-Match", etag);

    // A whole answer is compared with every stored row: those are read while it downloads.
    std::shared_ptr<PullMerge::StoredAhead> storedAhead;
    if (etag.isEmpty() && m_mergeOnWorker) {
        if (auto reading = m_db.openWorkerConnection())
            storedAhead = std::make_shared<PullMerge::StoredAhead>(std::move(*reading));
    }

    QPointer<SyncService> self(this);
    auto download = std::make_unique<PullDownload>();
    auto reply = co_await m_api.getStreamed(pullPath(), headers, *download);
    if (!self)
        co_return std::unexpected(SyncError{});
    if (!reply) {
        download->abort();
        qCCritical(lcSync).noquote() << "[Sync] Échec du pull :" << reply.error().message;
        co_return std::unexpected(fromApi(reply.error()));
    }

    PullFigures figures;
    if (reply->status == 304) {
        download->abort();
        // Nothing to merge: the local copy is the service's. The time of this pull is still kept.
        const QDateTime at = reply->date.isValid() ? reply->date : Clock::nowUtc();
        figures.notModified = true;
        figures.seconds = double(clock.nsecsElapsed()) / 1e9;
        figures.peakResidentBytes = ProcessMemory::peak();
        if (auto written = recordPull(at.toUTC().toString(Qt::ISODateWithMs), figures); !written)
            co_return fail(written.error().message);
        qCInfo(lcSync).noquote() << "[Sync] Pull terminé. Base locale à jour.";
        co_return std::expected<void, SyncError>{};
    }

    PullDownload::Outcome read = co_await download->finish();
    if (!self)
        co_return std::unexpected(SyncError{});
    download.reset();
    if (!read.answer)
        co_return fail(read.error);
    std::shared_ptr<PullAnswer> answer = std::move(read.answer);
    if (answer->isRevoked()) {
        handleTerminalRevoked();
        co_return std::expected<void, SyncError>{};
    }
    if (answer->data == PullStream::Shape::Wrong)
        co_return fail(QStringLiteral("Réponse de synchronisation invalide : « data » n'est pas un objet."));
    if (!answer->hasData()) {
        qCInfo(lcSync).noquote() << "[Sync] Pull terminé. Base locale à jour.";
        co_return std::expected<void, SyncError>{};
    }

    figures.bodyBytes = answer->bodyBytes;
    qCDebug(lcSync).noquote() << QStringLiteral("[PULL] Réponse reçue et lue en %1 s.")
                                     .arg(double(clock.nsecsElapsed()) / 1e9, 0, 'f', 2);
    auto merged = co_await mergeAnswer(std::move(answer), reply->etag, outboxSeq, std::move(storedAhead));
    if (!self)
        co_return std::unexpected(SyncError{});
    if (!merged)
        co_return fail(merged.error().message);
    figures.rowsRead = merged->first;
    figures.rowsWritten = merged->second;
    figures.seconds = double(clock.nsecsElapsed()) / 1e9;
    figures.peakResidentBytes = ProcessMemory::peak();
    if (auto written = recordPull({}, figures); !written)
        co_return fail(written.error().message);
    qCInfo(lcSync).noquote() << "[Sync] Pull terminé. Base locale à jour.";
    co_return std::expected<void, SyncError>{};
}

std::pair<qint64, qint64> SyncService::writeStamp()
{
    SqliteConnection* connection = m_db.connection();
    if (!connection)
        return {-1, -1};
    auto version = connection->select(QStringLiteral("PRAGMA data_version"));
    const qint64 others = version && !version->isEmpty() ? version->first().constBegin().value().toLongLong() : -1;
    return {others, sqlite3_total_changes64(connection->handle())};
}

DbResult<void> SyncService::recordPull(const QString& pulledAt, const PullFigures& figures)
{
    m_lastPull = figures;
    m_pullStamp.reset();
    auto recorded = m_db.transaction([&]() -> DbResult<void> {
        QList<std::pair<QString, QString>> entries = {
            {PullMerge::figuresKey(),
             QString::fromUtf8(QJsonDocument(figures.toJson()).toJson(QJsonDocument::Compact))}};
        if (!pulledAt.isEmpty())
            entries.append({QStringLiteral("last_pull_at"), pulledAt});
        for (const auto& [key, value] : entries) {
            auto written = m_db.execute(
                QStringLiteral("INSERT OR REPLACE INTO sync_metadata (key, value) VALUES ($1, $2)"), {key, value});
            if (!written)
                return std::unexpected(written.error());
        }
        return {};
    });
    if (recorded)
        m_pullStamp = writeStamp();
    return recorded;
}

QCoro::Task<std::expected<std::pair<qint64, qint64>, SyncError>>
SyncService::mergeAnswer(std::shared_ptr<PullAnswer> answer, QByteArray etag, qint64 outboxSeq,
                         std::shared_ptr<PullMerge::StoredAhead> storedAhead)
{
    using Merged = std::expected<std::pair<qint64, qint64>, SyncError>;
    const qint64 total = answer->elementCount();
    Q_EMIT pullProgress(0, total);
    PullMerge::Options options = m_mergeOptions;
    // The merge may run on a worker: the figures come back through this object's event queue.
    options.progress = [this, total](qint64 rows) {
        QMetaObject::invokeMethod(this, [this, rows, total] { Q_EMIT pullProgress(rows, total); }, Qt::QueuedConnection);
    };
    if (!m_mergeOnWorker) {
        if (!m_db.connection())
            co_return std::unexpected(SyncError{DbService::notInitializedMessage(), std::nullopt});
        PullMerge merge(*m_db.connection(), options);
        if (auto done = merge.merge(*answer, etag, outboxSeq); !done)
            co_return std::unexpected(fromDb(done.error()));
        co_return Merged{std::pair{merge.rowsRead(), merge.rowsWritten()}};
    }

    // The merge runs on its own connection and thread so a large answer never freezes the window;
    // WAL lets the interface read and write between the merge's short transactions.
    auto opened = m_db.openWorkerConnection();
    if (!opened)
        co_return std::unexpected(fromDb(opened.error()));
    std::shared_ptr<SqliteConnection> connection(std::move(*opened));
    options.storedAhead = std::move(storedAhead);
    const AsyncResult<MergeOutcome> done(this);
    QThread* worker = QThread::create([done, connection, options, answer, etag, outboxSeq]() mutable {
        MergeOutcome outcome;
        // A full pull upserts hundreds of thousands of rows into large indexes: with the default
        // 2 MB page cache and a checkpoint every 4 MB of log, the merge spent most of its time
        // re-reading and re-writing pages. Both settings belong to this connection only; what
        // is left in the log is checkpointed here, not by the interface's next write.
        // The log is written to disk at each checkpoint rather than at each short commit: a power
        // cut may lose the merge's last batches, never corrupt them, and the next pull (whose
        // ETag is stored with the last batch) brings them again.
        connection->executeScript(QStringLiteral(
            "PRAGMA cache_size = -32768; PRAGMA wal_autocheckpoint = 4000; PRAGMA synchronous = NORMAL"));
        {
            PullMerge merge(*connection, options);
            if (auto merged = merge.merge(*answer, etag, outboxSeq); !merged)
                outcome.error = merged.error().message;
            outcome.rowsRead = merge.rowsRead();
            outcome.rowsWritten = merge.rowsWritten();
        }
        options.storedAhead.reset();
        QElapsedTimer checkpoint;
        checkpoint.start();
        connection->executeScript(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
        qCDebug(lcSync).noquote() << QStringLiteral("[PULL] Point de reprise du journal en %1 s.")
                                         .arg(double(checkpoint.nsecsElapsed()) / 1e9, 0, 'f', 2);
        // The spool and the connection are closed here, off the interface thread.
        answer.reset();
        connection.reset();
        ProcessMemory::sample();
        done.set(outcome);
    });
    answer.reset();
    options.storedAhead.reset(); // the worker's copy is the only one: it closes that connection
    worker->setObjectName(QStringLiteral("korvane-pull-merge"));
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    const MergeOutcome outcome = co_await done;
    if (outcome.error)
        co_return std::unexpected(SyncError{*outcome.error, std::nullopt});
    co_return Merged{std::pair{outcome.rowsRead, outcome.rowsWritten}};
}

QCoro::Task<bool> SyncService::allocateReceiptBook()
{
    if (!Platform::network().isOnline())
        co_return false;
    QPointer<SyncService> self(this);
    auto answer = co_await m_api.post(receiptBookPath(), QJsonObject{});
    if (!self)
        co_return false;
    if (!answer) {
        qCCritical(lcFinance).noquote() << "[Finance] Échec allocation du carnet à souches :" << answer.error().message;
        co_return false;
    }
    const QJsonObject data = answer->toObject().value(QLatin1StringView("data")).toObject();
    const auto start = wholeNumber(data.value(QLatin1StringView("start_number")));
    if (!start || *start == 0)
        co_return false;
    // A book is stored whole or not at all: a half-written book would number receipts wrongly.
    const auto end = wholeNumber(data.value(QLatin1StringView("end_number")));
    const QJsonValue signature = data.value(QLatin1StringView("signature"));
    if (!end || *end < *start || !signature.isString() || signature.toString().isEmpty())
        co_return false;

    auto stored = m_db.transaction([&]() -> DbResult<void> {
        const QList<std::pair<QString, QString>> entries = {
            {QStringLiteral("receipt_start"), QString::number(*start)},
            {QStringLiteral("receipt_end"), QString::number(*end)},
            {QStringLiteral("receipt_current"), QString::number(*start)},
            {QStringLiteral("receipt_signature"), signature.toString()},
        };
        for (const auto& [key, value] : entries) {
            auto written = m_db.execute(
                QStringLiteral("INSERT OR REPLACE INTO sync_metadata (key, value) VALUES ($1, $2)"), {key, value});
            if (!written)
                return std::unexpected(written.error());
        }
        return {};
    });
    if (!stored) {
        qCCritical(lcFinance).noquote() << "[Finance] Échec allocation du carnet à souches :" << stored.error().message;
        co_return false;
    }
    qCInfo(lcFinance).noquote() << QStringLiteral("[Finance] Carnet à souches alloué : %1 à %2").arg(*start).arg(*end);
    co_return true;
}

void SyncService::handleTerminalRevoked()
{
    m_revoked = true;
    qCWarning(lcSync).noquote() << "[Sync] Terminal révoqué — purge des données sensibles locales.";
    for (const char* table : kRevocationPurge) {
        if (auto purged = m_db.execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))); !purged)
            qCWarning(lcSync).noquote() << "[Sync] Purge impossible de" << table << ":" << purged.error().message;
    }
    m_settings.remove(tokenKey());
    m_settings.remove(userKey());
    // Inside a sync the restart waits for the cycle to end, so the engine is not destroyed under it.
    if (m_inFlight)
        m_restartPending = true;
    else
        Q_EMIT interfaceRestartRequested();
}
