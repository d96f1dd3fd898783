/*
 * Keeps one process-wide table of payload rewrites, keyed by entity type and action and guarded by
 * a single mutex, and applies it to entries the service has acknowledged. registerRewrite fills
 * the table. rewriteAcknowledged copies the table under the lock, then for each SYNCED entry with
 * a matching rewrite it parses the stored payload, runs the rewrite and writes the result back.
 * The write happens only when the result differs from the original, and the first failing update
 * ends the loop with that error.
 */
#include "sync/AcknowledgedPayloads.h"

#include <QHash>
#include <QJsonDocument>
#include <QMutex>

namespace {
// The function-local static builds the mutex on first use, so the table can be registered from
// static initialisers without an order problem.
QMutex& lock()
{
    static QMutex mutex;
    return mutex;
}

QHash<QString, AcknowledgedPayloads::Rewrite>& rewrites()
{
    static QHash<QString, AcknowledgedPayloads::Rewrite> table;
    return table;
}

// The newline keeps pairs apart that plain concatenation would merge: ("a","bc") gives "a\nbc" and
// ("ab","c") gives "ab\nc".
QString keyOf(const QString& entityType, const QString& action)
{
    return entityType + QLatin1Char('\n') + action;
}
} // namespace

void AcknowledgedPayloads::registerRewrite(const QString& entityType, const QString& action, Rewrite rewrite)
{
    QMutexLocker locked(&lock());
    rewrites().insert(keyOf(entityType, action), std::move(rewrite));
}

DbResult<void> AcknowledgedPayloads::rewriteAcknowledged(SqliteConnection& db,
                                                         const QList<OfflineMutation>& acknowledged)
{
    QHash<QString, Rewrite> table;
    {
        QMutexLocker locked(&lock());
        // The table is copied under the lock, so rewrites run without holding it; a rewrite
        // registered during this call is not seen until the next one.
        table = rewrites();
    }
    if (table.isEmpty())
        return {};
    for (const OfflineMutation& entry : acknowledged) {
        if (entry.status != Outbox::syncedStatus())
            continue;
        const auto rewrite = table.constFind(keyOf(entry.entityType, entry.action));
        if (rewrite == table.constEnd())
            continue;
        // A payload that is not a JSON object reaches the rewrite as an empty object.
        const QJsonObject before = QJsonDocument::fromJson(entry.payload.toUtf8()).object();
        const QJsonObject after = (*rewrite)(before);
        // An unchanged result costs no UPDATE.
        if (after == before)
            continue;
        auto done = db.execute(QStringLiteral("UPDATE offline_mutations SET payload = $1 WHERE client_mutation_id = $2"),
                               {QString::fromUtf8(QJsonDocument(after).toJson(QJsonDocument::Compact)),
                                entry.clientMutationId});
        // Updates already made stay in place; rolling them back is left to the caller's
        // transaction.
        if (!done)
            return std::unexpected(done.error());
    }
    return {};
}
