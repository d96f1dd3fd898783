/*
 * Reads and writes the offline_mutations outbox. Features queue PENDING rows through insert. The
 * sync reads them in id order and reports the service's verdict through acknowledge or markSynced.
 * acknowledge writes the statuses, stores refusal reasons in sync_metadata and updates the linked
 * local rows in one transaction. Refused rows stay FAILED as history: resend queues a copy under a
 * new id and ignore sets them aside. Both record the choice under the refused row's state key,
 * which refused reads to filter its list.
 */
#include "sync/Outbox.h"

#include "sync/AcknowledgedPayloads.h"
#include "sync/LocalRows.h"

#include <QJsonDocument>
#include <QUuid>

QString Outbox::newUuid()
{
    // WithoutBraces gives the plain hyphenated text, the form stored as client_mutation_id.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

DbResult<QString> Outbox::insert(DbService& db, const MutationRequest& request)
{
    const QString clientMutationId = newUuid();
    // The payload is stored as compact JSON text; an empty object is stored as {}.
    const QString payload = QString::fromUtf8(QJsonDocument(request.payload).toJson(QJsonDocument::Compact));
    // An absent entity id is bound as a null QVariant, so entity_id is SQL NULL rather than text.
    const QVariant entityId = request.entityId ? QVariant(*request.entityId) : QVariant();
    auto inserted = db.execute(QStringLiteral("INSERT INTO offline_mutations "
                                              "(client_mutation_id, entity_type, entity_id, action, payload, status) "
                                              "VALUES ($1, $2, $3, $4, $5, 'PENDING')"),
                               {clientMutationId, request.entityType, entityId, request.action, payload});
    if (!inserted)
        return std::unexpected(inserted.error());
    // The id is returned only after the insert succeeded. On failure no row carries it.
    return clientMutationId;
}

namespace {
} // namespace

namespace {
// A NULL entity_id maps to an empty optional, which mutationOf keeps apart from an empty text.
OfflineMutation mutationOf(const DbRow& row)
{
    OfflineMutation m;
    m.id = row.value("id").toLongLong();
    m.clientMutationId = textOf(row.value("client_mutation_id"));
    m.entityType = textOf(row.value("entity_type"));
    const QVariant entityId = row.value("entity_id");
    if (!entityId.isNull())
        m.entityId = textOf(entityId);
    m.action = textOf(row.value("action"));
    m.payload = textOf(row.value("payload"));
    m.createdAt = textOf(row.value("created_at"));
    m.status = textOf(row.value("status"));
    return m;
}

// A query error passes through unchanged. On success every row is converted, in the query's order.
DbResult<QList<OfflineMutation>> mutationsOf(DbResult<QList<DbRow>> rows)
{
    if (!rows)
        return std::unexpected(rows.error());
    QList<OfflineMutation> mutations;
    mutations.reserve(rows->size());
    for (const DbRow& row : std::as_const(*rows))
        mutations.append(mutationOf(row));
    return mutations;
}
} // namespace

DbResult<QList<OfflineMutation>> Outbox::pending(DbService& db)
{
    return mutationsOf(db.select(QStringLiteral("SELECT * FROM offline_mutations WHERE status = 'PENDING' ORDER BY id")));
}

DbResult<QList<OfflineMutation>> Outbox::pendingAfter(DbService& db, qint64 afterId, int rows)
{
    // afterId is exclusive. Example: afterId 0 with rows 50 gives the first 50 PENDING rows, and
    // the next page passes the last id among them.
    return mutationsOf(db.select(QStringLiteral("SELECT * FROM offline_mutations WHERE status = 'PENDING' AND id > $1 "
                                                "ORDER BY id LIMIT $2"),
                                 {double(afterId), double(rows)}));
}

DbResult<void> Outbox::markSynced(DbService& db, const QStringList& clientMutationIds)
{
    // Only outbox statuses change here: unlike acknowledge, this leaves local rows and refusal
    // records alone.
    if (clientMutationIds.isEmpty())
        return {};
    SqliteConnection* connection = db.connection();
    if (!connection)
        return std::unexpected(DbError{DbService::notInitializedMessage()});
    return connection->transaction([&]() -> DbResult<void> {
        auto statement = connection->prepare(
            QStringLiteral("UPDATE offline_mutations SET status = 'SYNCED' WHERE client_mutation_id = $1"));
        if (!statement)
            return std::unexpected(statement.error());
        for (const QString& id : clientMutationIds) {
            // The one prepared statement is rebound and run again for each id, inside the same
            // transaction.
            statement->bindText(1, id);
            if (auto done = statement->run(); !done)
                return std::unexpected(done.error());
        }
        return {};
    });
}

DbResult<void> Outbox::acknowledge(DbService& db, QList<OfflineMutation> batch, const QHash<QString, Refusal>& refused)
{
    // An empty batch returns before the connection is even checked.
    if (batch.isEmpty())
        return {};
    SqliteConnection* connection = db.connection();
    if (!connection)
        return std::unexpected(DbError{DbService::notInitializedMessage()});
    return connection->transaction([&]() -> DbResult<void> {
        auto status = connection->prepare(
            QStringLiteral("UPDATE offline_mutations SET status = $1 WHERE client_mutation_id = $2"));
        if (!status)
            return std::unexpected(status.error());
        // batch is taken by value so the status set here travels with each entry to
        // followAcknowledged and rewriteAcknowledged below.
        for (OfflineMutation& m : batch) {
            const auto refusal = refused.constFind(m.clientMutationId);
            // An entry is FAILED exactly when its client_mutation_id is a key of refused.
            m.status = refusal == refused.constEnd() ? syncedStatus() : failedStatus();
            status->bindText(1, m.status);
            status->bindText(2, m.clientMutationId);
            if (auto done = status->run(); !done)
                return std::unexpected(done.error());
        }
        // INSERT OR REPLACE overwrites any earlier reason stored for the same id.
        for (auto it = refused.cbegin(); it != refused.cend(); ++it) {
            auto kept = connection->execute(
                QStringLiteral("INSERT OR REPLACE INTO sync_metadata (key, value) VALUES ($1, $2)"),
                {refusalKey(it.key()), it->message});
            if (!kept)
                return std::unexpected(kept.error());
        }
        // Local rows are followed only after every status is written. An error from this step or
        // the next returns out of the transaction lambda.
        if (auto followed = LocalRows::followAcknowledged(*connection, batch); !followed)
            return followed;
        return AcknowledgedPayloads::rewriteAcknowledged(*connection, batch);
    });
}

DbResult<QList<Outbox::RefusedRow>> Outbox::refused(DbService& db, bool includeIgnored)
{
    // The LEFT JOINs find the reason and the user's state by prefix plus id. A row with neither
    // still appears, with empty reason and state.
    auto rows = db.select(QStringLiteral("SELECT m.*, r.value AS reason, s.value AS state FROM offline_mutations m "
                                         "LEFT JOIN sync_metadata r ON r.key = $1 || m.client_mutation_id "
                                         "LEFT JOIN sync_metadata s ON s.key = $2 || m.client_mutation_id "
                                         "WHERE m.status = 'FAILED' ORDER BY m.id DESC"),
                          {refusalKey(QString()), refusalStateKey(QString())});
    if (!rows)
        return std::unexpected(rows.error());
    QList<RefusedRow> list;
    for (const DbRow& row : std::as_const(*rows)) {
        const QString state = textOf(row.value("state"));
        // Resent rows always leave the list. Ignored ones leave it unless includeIgnored is set.
        if (state == resentState() || (state == ignoredState() && !includeIgnored))
            continue;
        list.append(RefusedRow{mutationOf(row), textOf(row.value("reason")), state == ignoredState()});
    }
    return list;
}

DbResult<QString> Outbox::resend(DbService& db, const QString& clientMutationId)
{
    QString copyId;
    // The copy and the resent mark on the original are written in one transaction.
    auto done = db.transaction([&]() -> DbResult<void> {
        auto rows = db.select(QStringLiteral("SELECT * FROM offline_mutations WHERE client_mutation_id = $1 AND "
                                             "status = 'FAILED'"),
                              {clientMutationId});
        if (!rows)
            return std::unexpected(rows.error());
        // An unknown id, or a row that is no longer FAILED, gives an error and no copy.
        if (rows->isEmpty())
            return std::unexpected(DbError{QStringLiteral("cette modification refusée n'existe plus")});
        const OfflineMutation m = mutationOf(rows->first());
        // The fresh id makes the copy a separate entry for the service. The payload text is copied
        // as stored.
        copyId = newUuid();
        auto inserted = db.execute(QStringLiteral("INSERT INTO offline_mutations "
                                                  "(client_mutation_id, entity_type, entity_id, action, payload, "
                                                  "status) VALUES ($1, $2, $3, $4, $5, 'PENDING')"),
                                   {copyId, m.entityType, m.entityId ? QVariant(*m.entityId) : QVariant(), m.action,
                                    m.payload});
        if (!inserted)
            return std::unexpected(inserted.error());
        // The resent state removes the original from refused() and from
        // LocalRows::refusedEntityIds.
        auto marked = db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_metadata (key, value) VALUES ($1, $2)"),
                                 {refusalStateKey(clientMutationId), resentState()});
        if (!marked)
            return std::unexpected(marked.error());
        return {};
    });
    if (!done)
        return std::unexpected(done.error());
    return copyId;
}

DbResult<void> Outbox::ignore(DbService& db, const QString& clientMutationId)
{
    // Only the state key is written. refused() then hides the row unless includeIgnored is set,
    // and a later resend replaces the state with resent.
    auto marked = db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_metadata (key, value) VALUES ($1, $2)"),
                             {refusalStateKey(clientMutationId), ignoredState()});
    if (!marked)
        return std::unexpected(marked.error());
    return {};
}
