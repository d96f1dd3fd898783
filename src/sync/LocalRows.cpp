/*
 * Maps acknowledged outbox entries back to the local feature rows they recorded, and sets those
 * rows synced. Links sit in a process-wide registry keyed by entity type and action. The registry
 * is filled on the first lookup and guarded by a mutex. followAcknowledged turns each entry into a
 * row identity through rowKey, drops rows still named by a PENDING entry, then runs one UPDATE per
 * remaining row. Pupil ids replaced by the sync are read from sync_metadata under the
 * replaced_pupil: prefix and swapped for entity ids, so entries written before the replacement
 * still find their row.
 */
#include "sync/LocalRows.h"

#include "sync/PullMerge.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

#include <mutex>

namespace {

using LinkKey = QPair<QString, QString>; // entity type, action

// Guards the registry in registerLink and linkFor. QMutex is not recursive, so registration must
// never run while it is held.
QMutex g_linksMutex;
QHash<LinkKey, LocalRowLink>& links()
{
    // A function-local static, so the registry is built on first use whatever the order of static
    // initialisation.
    static QHash<LinkKey, LocalRowLink> registry;
    return registry;
}

void ensureRegistered()
{
    static std::once_flag once;
    std::call_once(once, [] { registerLocalRowLinks(); });
}

std::optional<LocalRowLink> linkFor(const QString& entityType, const QString& action)
{
    // Called before the lock is taken: registration calls registerLink, which locks the same
    // mutex, so locking first would deadlock.
    ensureRegistered();
    QMutexLocker lock(&g_linksMutex);
    const auto found = links().constFind(LinkKey{entityType, action});
    if (found == links().constEnd())
        return std::nullopt;
    // Returns a copy, so the caller keeps a valid link after the lock is released, even if a later
    // registerLink replaces it.
    return *found;
}


// The values that find the row behind one entry, in the link's key order; none when the entry
// does not carry them all.
std::optional<QStringList> rowKey(const LocalRowLink& link, const OfflineMutation& entry,
                                  const QHash<QString, QString>& replacedPupils)
{
    QJsonObject payload;
    bool parsed = false;
    QStringList values;
    values.reserve(link.keys.size());
    // Each key pair yields one value, in link order. One missing value with no absentValues
    // fallback drops the whole key, so a partial key never matches some other row.
    for (const auto& [column, source] : link.keys) {
        if (source == QLatin1String("entity_id")) {
            if (!entry.entityId || entry.entityId->isEmpty())
                return std::nullopt;
            // An id with a replacement entry is swapped for the service's id. Any other id is kept
            // as it is.
            values.append(replacedPupils.value(*entry.entityId, *entry.entityId));
            continue;
        }
        // The payload is parsed only when a key needs it, and at most once per entry. Invalid JSON
        // gives an empty object, so every member then reads as absent.
        if (!parsed) {
            payload = QJsonDocument::fromJson(entry.payload.toUtf8()).object();
            parsed = true;
        }
        // The preferred member wins when it is present and not null. Otherwise the source member
        // is tried.
        QJsonValue member = payload.value(link.preferredMembers.value(column));
        if (member.isUndefined() || member.isNull())
            member = payload.value(source);
        // Example: a whole-day mark has no period member, so the absentValues entry for the period
        // column is used. It then matches the row stored with that value.
        if (member.isUndefined() || member.isNull()) {
            const auto absent = link.absentValues.constFind(column);
            if (absent == link.absentValues.constEnd())
                return std::nullopt;
            values.append(*absent);
            continue;
        }
        values.append(PullMerge::textOf(member));
    }
    return values;
}

QString replacedPrefix()
{
    return QStringLiteral("replaced_pupil:");
}

DbResult<QHash<QString, QString>> replacedPupils(SqliteConnection& db)
{
    auto rows = db.select(QStringLiteral("SELECT key, value FROM sync_metadata WHERE key LIKE $1"),
                          {replacedPrefix() + QLatin1Char('%')});
    if (!rows)
        return std::unexpected(rows.error());
    QHash<QString, QString> replaced;
    for (const DbRow& row : std::as_const(*rows))
        replaced.insert(textOf(row.value("key")).mid(replacedPrefix().size()), textOf(row.value("value")));
    return replaced;
}

// One text per row: table and key values, for comparing entries.
QString rowIdentity(const LocalRowLink& link, const QStringList& values)
{
    // The 0x1f separator keeps ("a","bc") and ("ab","c") apart, as long as no value holds that
    // character.
    return link.table + QChar(0x1f) + values.join(QChar(0x1f));
}

} // namespace

void LocalRows::registerLink(const QString& entityType, const QString& action, LocalRowLink link)
{
    QMutexLocker lock(&g_linksMutex);
    links().insert(LinkKey{entityType, action}, std::move(link));
}

// Refused takes priority, so a refused entry shows ⚠️ whatever its synced flag.
QString LocalRows::syncMark(bool synced, bool refused)
{
    if (refused)
        return QStringLiteral("⚠️");
    return synced ? QStringLiteral("✅") : QStringLiteral("⏳");
}

QString LocalRows::replacedPupilKey(const QString& localId)
{
    return replacedPrefix() + localId;
}

// With no replacement row the id comes back unchanged, so callers may pass any pupil id.
DbResult<QString> LocalRows::resolvePupilId(SqliteConnection& db, const QString& pupilId)
{
    auto rows = db.select(QStringLiteral("SELECT value FROM sync_metadata WHERE key = $1"), {replacedPupilKey(pupilId)});
    if (!rows)
        return std::unexpected(rows.error());
    if (rows->isEmpty())
        return pupilId;
    return textOf(rows->first().value("value"));
}

DbResult<QSet<QString>> LocalRows::refusedEntityIds(DbService& db, const QString& entityType)
{
    // The connection is needed for replacedPupils below, so an uninitialised service fails here
    // with the not-initialised message.
    if (!db.connection())
        return std::unexpected(DbError{DbService::notInitializedMessage()});
    // refusalStateKey of an empty id gives the bare prefix, which SQL joins to each row's
    // client_mutation_id to find its state. Rows whose state is resent are left out.
    auto rows = db.select(QStringLiteral("SELECT m.entity_id AS entity_id FROM offline_mutations m "
                                         "WHERE m.status = 'FAILED' AND m.entity_type = $1 AND m.entity_id IS NOT NULL "
                                         "AND NOT EXISTS (SELECT 1 FROM sync_metadata s WHERE s.key = $2 || "
                                         "m.client_mutation_id AND s.value = $3)"),
                          {entityType, Outbox::refusalStateKey(QString()), Outbox::resentState()});
    if (!rows)
        return std::unexpected(rows.error());
    auto replaced = replacedPupils(*db.connection());
    if (!replaced)
        return std::unexpected(replaced.error());
    QSet<QString> ids;
    for (const DbRow& row : std::as_const(*rows)) {
        const QString id = textOf(row.value("entity_id"));
        // Both ids are kept: the local one still matches rows shown before the replacement.
        ids.insert(id);
        // A view opened after the re-key shows the service's id.
        if (const auto found = replaced->constFind(id); found != replaced->constEnd())
            ids.insert(*found);
    }
    return ids;
}

DbResult<void> LocalRows::followAcknowledged(SqliteConnection& db, const QList<OfflineMutation>& acknowledged)
{
    // An empty batch returns before any query.
    if (acknowledged.isEmpty())
        return {};
    auto replaced = replacedPupils(db);
    if (!replaced)
        return std::unexpected(replaced.error());

    // The newest acknowledged entry of each row decides: a refused later change keeps the row unsynced.
    struct Target
    {
        LocalRowLink link;
        QStringList values;
        bool synced = false;
    };
    // targets keeps one entry per row identity, while order keeps the first-seen order in which
    // the updates run.
    QHash<QString, Target> targets;
    QList<QString> order;
    QSet<QString> acknowledgedIds;
    // A later batch entry for the same row overwrites the earlier Target, so the last one decides.
    // Example: row R synced by entry 5, then refused in entry 7, ends with synced false and is not
    // updated.
    for (const OfflineMutation& entry : acknowledged) {
        // Every batch id is recorded, even without a link, so the PENDING scan below never counts
        // the batch's own entries against their rows.
        acknowledgedIds.insert(entry.clientMutationId);
        const auto link = linkFor(entry.entityType, entry.action);
        // Entries with no registered link, or with an incomplete key, change no row.
        if (!link)
            continue;
        const auto values = rowKey(*link, entry, *replaced);
        if (!values)
            continue;
        const QString identity = rowIdentity(*link, *values);
        if (!targets.contains(identity))
            order.append(identity);
        targets.insert(identity, Target{*link, *values, entry.status == Outbox::syncedStatus()});
    }
    if (targets.isEmpty())
        return {};

    // A change still waiting for its push keeps its row unsynced.
    auto pending = db.select(QStringLiteral("SELECT client_mutation_id, entity_type, entity_id, action, payload "
                                            "FROM offline_mutations WHERE status = 'PENDING'"));
    if (!pending)
        return std::unexpected(pending.error());
    // Any PENDING entry outside the batch that names the same row removes that row from the
    // targets, because its newer change has not reached the service yet.
    for (const DbRow& row : std::as_const(*pending)) {
        OfflineMutation entry;
        entry.clientMutationId = textOf(row.value("client_mutation_id"));
        if (acknowledgedIds.contains(entry.clientMutationId))
            continue;
        entry.entityType = textOf(row.value("entity_type"));
        entry.action = textOf(row.value("action"));
        const auto link = linkFor(entry.entityType, entry.action);
        if (!link)
            continue;
        // A null entity_id stays unset, so a key sourced from entity_id makes rowKey give nothing
        // instead of matching an empty id.
        if (const QVariant id = row.value("entity_id"); !id.isNull())
            entry.entityId = textOf(id);
        entry.payload = textOf(row.value("payload"));
        if (const auto values = rowKey(*link, entry, *replaced))
            targets.remove(rowIdentity(*link, *values));
    }

    for (const QString& identity : std::as_const(order)) {
        const auto target = targets.constFind(identity);
        // Refused targets stay in the hash but are skipped here, which leaves their row unsynced.
        if (target == targets.constEnd() || !target->synced)
            continue;
        QStringList conditions;
        // $1 is the synced value, and the key values follow as $2, $3 and so on. Example: keys
        // pupil_id and date give WHERE pupil_id = $2 AND date = $3.
        QVariantList values{target->link.syncedValue};
        for (qsizetype i = 0; i < target->link.keys.size(); ++i) {
            conditions.append(QStringLiteral("%1 = $%2").arg(target->link.keys.at(i).first).arg(i + 2));
            values.append(target->values.at(i));
        }
        // Table and column names come from the links the program registers, never from outside.
        auto statement = db.prepare(QStringLiteral("UPDATE %1 SET %2 = $1 WHERE %3")
                                        .arg(target->link.table, target->link.syncedColumn,
                                             conditions.join(QStringLiteral(" AND "))));
        // A prepare or run error returns at once into the caller's transaction, and the remaining
        // rows are not updated.
        if (!statement)
            return std::unexpected(statement.error());
        // Values are bound by position, $1 first, in the order built above.
        for (qsizetype i = 0; i < values.size(); ++i)
            statement->bind(int(i + 1), values.at(i));
        if (auto done = statement->run(); !done)
            return std::unexpected(done.error());
    }
    return {};
}
