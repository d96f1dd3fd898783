#include "sync/Outbox.h"

#include <QJsonDocument>
#include <QUuid>

QString Outbox::newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

DbResult<QString> Outbox::insert(DbService& db, const MutationRequest& request)
{
    const QString clientMutationId = newUuid();
    const QString payload = QString::fromUtf8(QJsonDocument(request.payload).toJson(QJsonDocument::Compact));
    const QVariant entityId = request.entityId ? QVariant(*request.entityId) : QVariant();
    auto inserted = db.execute(QStringLiteral("INSERT INTO offline_mutations "
                                              "(client_mutation_id, entity_type, entity_id, action, payload, status) "
                                              "VALUES ($1, $2, $3, $4, $5, 'PENDING')"),
                               {clientMutationId, request.entityType, entityId, request.action, payload});
    if (!inserted)
        return std::unexpected(inserted.error());
    return clientMutationId;
}

namespace {
QString textOf(const QVariant& value)
{
    // A column declared TEXT may still hold a number written by an older client.
    if (value.typeId() == QMetaType::LongLong)
        return QString::number(value.toLongLong());
    return value.toString();
}
} // namespace

DbResult<QList<OfflineMutation>> Outbox::pending(DbService& db)
{
    auto rows = db.select(QStringLiteral("SELECT * FROM offline_mutations WHERE status = 'PENDING' "
                                         "ORDER BY created_at ASC, id ASC"));
    if (!rows)
        return std::unexpected(rows.error());
    QList<OfflineMutation> mutations;
    mutations.reserve(rows->size());
    for (const DbRow& row : std::as_const(*rows)) {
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
        mutations.append(std::move(m));
    }
    return mutations;
}

DbResult<void> Outbox::markSynced(DbService& db, const QStringList& clientMutationIds)
{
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
            statement->bindText(1, id);
            if (auto done = statement->run(); !done)
                return std::unexpected(done.error());
        }
        return {};
    });
}
