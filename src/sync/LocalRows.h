#pragma once

#include "store/DbService.h"
#include "sync/Outbox.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVariant>

// How an outbox entry finds the local row it recorded.
struct LocalRowLink
{
    QString table;                       // "offline_records", "offline_payments", …
    QList<QPair<QString, QString>> keys; // local column -> source: "entity_id" or a payload member name
    QString syncedColumn = QStringLiteral("is_synced");
    QVariant syncedValue = 1; // offline_payments: "SYNCED"
    // local column -> value to match when the payload lacks the member (a whole-day mark has no period)
    QHash<QString, QString> absentValues;
    // local column -> payload member read first when the entry carries it (a period sent by its text)
    QHash<QString, QString> preferredMembers;
};

namespace LocalRows {
// Which local row an entry of this entity type and action recorded. A later call replaces the link.
void registerLink(const QString& entityType, const QString& action, LocalRowLink link);
// Entity ids of FAILED (refused) entries of one entity type, for "Synchro" columns. A refused entry
// that was sent again is left out: its copy speaks for it.
DbResult<QSet<QString>> refusedEntityIds(DbService& db, const QString& entityType);
QString syncMark(bool synced, bool refused); // "✅" / "⏳" / "⚠️"

// Sets synced the row behind each acknowledged entry, unless a PENDING entry outside `acknowledged`
// names the same row. Runs inside the caller's marking transaction.
DbResult<void> followAcknowledged(SqliteConnection& db, const QList<OfflineMutation>& acknowledged);

// The pupil id to write for `pupilId`: the service's id when the sync replaced a local one.
DbResult<QString> resolvePupilId(SqliteConnection& db, const QString& pupilId);
QString replacedPupilKey(const QString& localId);
} // namespace LocalRows

// Every feature's links, one line per feature (LocalRowLinks.cpp). Called once before the first use.
void registerLocalRowLinks();
