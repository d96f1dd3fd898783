#pragma once

#include "store/DbService.h"
#include "sync/Outbox.h"

#include <QJsonObject>
#include <QString>

#include <functional>

// Payloads rewritten once the service has acknowledged them: an entry that carried a secret
// (the family's password) keeps only what it needs afterwards.
namespace AcknowledgedPayloads {
using Rewrite = std::function<QJsonObject(QJsonObject)>;
// A later call for the same entity type and action replaces the earlier one.
void registerRewrite(const QString& entityType, const QString& action, Rewrite rewrite);
// Rewrites the payloads of the SYNCED entries of `acknowledged` that have a rewrite. Runs inside
// the caller's marking transaction.
DbResult<void> rewriteAcknowledged(SqliteConnection& db, const QList<OfflineMutation>& acknowledged);
} // namespace AcknowledgedPayloads
