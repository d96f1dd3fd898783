#pragma once

#include "store/SqliteConnection.h"

#include <QJsonObject>

// Sets whose copy here is the service's whole list: after a pull has merged one, a local row the
// answer does not carry is gone from the service (deleted elsewhere, or made here and now held
// under the service's own identifier) and is deleted, unless a PENDING outbox entry names it.
// An absent or empty set deletes nothing.
namespace PullRemoval {

// Runs inside the merge's open transaction, once the timetable sets are merged.
DbResult<void> removeAbsentRows(SqliteConnection& db, const QJsonObject& data);

} // namespace PullRemoval
