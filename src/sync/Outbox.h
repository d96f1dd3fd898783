#pragma once

#include "store/DbService.h"

#include <QHash>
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
// A row the service refused inside an acknowledged push; it is never sent again as it is.
inline QString failedStatus()
{
    return QStringLiteral("FAILED");
}
// sync_metadata keys of a refused row: the service's reason, and what the user did with it.
inline QString refusalKey(const QString& clientMutationId)
{
    return QStringLiteral("refused_reason:") + clientMutationId;
}
inline QString refusalStateKey(const QString& clientMutationId)
{
    return QStringLiteral("refused_state:") + clientMutationId;
}
inline QString resentState()
{
    return QStringLiteral("resent");
}
inline QString ignoredState()
{
    return QStringLiteral("ignored");
}

// A new random UUID version 4, canonical text without braces.
QString newUuid();

// Stores one PENDING row; returns its client_mutation_id.
DbResult<QString> insert(DbService& db, const MutationRequest& request);

// Every PENDING row in the order it was made (by id: the wall clock can be set back).
DbResult<QList<OfflineMutation>> pending(DbService& db);
// At most `rows` PENDING rows after `afterId`, in id order.
DbResult<QList<OfflineMutation>> pendingAfter(DbService& db, qint64 afterId, int rows);

// Marks the given rows SYNCED in one transaction, one reused statement.
DbResult<void> markSynced(DbService& db, const QStringList& clientMutationIds);

// The service's verdict on one acknowledged row: refused with its reason, or taken.
struct Refusal
{
    QString message;
};
// Marks an acknowledged batch in one transaction: refused rows FAILED with their reason, the others
// SYNCED, and the local rows behind the SYNCED ones synced (LocalRows).
DbResult<void> acknowledge(DbService& db, QList<OfflineMutation> batch, const QHash<QString, Refusal>& refused);

// A refused row still to be dealt with (neither sent again nor set aside).
struct RefusedRow
{
    OfflineMutation entry;
    QString reason;
    bool ignored = false;
};
// FAILED rows, newest first; set-aside rows only when asked.
DbResult<QList<RefusedRow>> refused(DbService& db, bool includeIgnored = false);
// Queues a copy of a refused row under a new client_mutation_id; the refused row stays as history.
DbResult<QString> resend(DbService& db, const QString& clientMutationId);
// Sets a refused row aside: it leaves the list of rows to deal with.
DbResult<void> ignore(DbService& db, const QString& clientMutationId);
} // namespace Outbox
