#pragma once

#include "store/DbService.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One row of offline_mutations.
struct OfflineMutation
{
    qint64 id = 0;
    QString clientMutationId;
    QString entityType;
    std::optional<QString> entityId;
    QString action;
    QString payload; // JSON text, sent as a string
    QString createdAt;
    QString status;
};

// What a feature asks the outbox to carry.
struct MutationRequest
{
    QString entityType;
    std::optional<QString> entityId;
    QString action;
    QJsonObject payload;
};

// The outbox table and nothing else: no network, no sync decisions.
namespace Outbox {
inline QString pendingStatus()
{
    return QStringLiteral("PENDING");
}
inline QString syncedStatus()
{
    return QStringLiteral("SYNCED");
}

// A new random UUID version 4, canonical text without braces.
QString newUuid();

// Stores one PENDING row; returns its client_mutation_id.
DbResult<QString> insert(DbService& db, const MutationRequest& request);

// Every PENDING row, oldest first; rows of the same second keep the order they were made in.
DbResult<QList<OfflineMutation>> pending(DbService& db);

// Marks the given rows SYNCED in one transaction, one reused statement.
DbResult<void> markSynced(DbService& db, const QStringList& clientMutationIds);
} // namespace Outbox
