#include "sync/PullRemoval.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

struct RemovalSet
{
    const char* set;
    const char* table;
    const char* entityType;
};

// Rows named by a pending entry stay: their own entry, or, for periods and rooms, a pending
// lesson placed in them.
const RemovalSet kSets[] = {
    {"schedules", "schedules", "schedule_seance"},
    {"schedule_creneaux", "schedule_creneaux", "schedule_creneau"},
    {"schedule_salles", "schedule_salles", "schedule_salle"},
};

// The answer's identifiers are compared with the local ones as the merge stored them. The pull
// hands them over as that text (a number as "12"); a number given here is taken in SQLite's text
// form of a real ("12.0"), the form an older pull stored.
const QString kDelete = QStringLiteral(
    "DELETE FROM %1 WHERE id NOT IN (SELECT CASE WHEN type IN ('integer', 'real') "
    "THEN CAST(CAST(value AS REAL) AS TEXT) ELSE value END FROM json_each($1)) "
    "AND id NOT IN (SELECT entity_id FROM offline_mutations WHERE status = 'PENDING' AND entity_type = $2 "
    "AND entity_id IS NOT NULL) %2");

// A pending lesson's payload names a period or room by its text, or by a number whose stored
// form may be either "12" or "12.0".
const QString kPendingLessonReference =
    QStringLiteral("AND NOT EXISTS (SELECT 1 FROM offline_mutations m WHERE m.status = 'PENDING' "
                   "AND m.entity_type = 'schedule_seance' AND json_valid(m.payload) "
                   "AND (CAST(json_extract(m.payload, '$.%2') AS TEXT) = %1.id "
                   "OR (json_type(m.payload, '$.%2') IN ('integer', 'real') "
                   "AND CAST(CAST(json_extract(m.payload, '$.%2') AS REAL) AS TEXT) = %1.id)))");

} // namespace

DbResult<void> PullRemoval::removeAbsentRows(SqliteConnection& db, const QJsonObject& data)
{
    for (const RemovalSet& s : kSets) {
        const QJsonValue value = data.value(QLatin1StringView(s.set));
        if (!value.isArray() || value.toArray().isEmpty())
            continue;
        QJsonArray ids;
        for (const QJsonValue& element : value.toArray()) {
            const QJsonValue id = element.toObject().value(QLatin1StringView("id"));
            if (id.isString() || id.isDouble())
                ids.append(id);
        }
        QString extra;
        if (QLatin1StringView(s.table) == QLatin1StringView("schedule_creneaux"))
            extra = kPendingLessonReference.arg(QLatin1StringView(s.table), QStringLiteral("creneau_id"));
        else if (QLatin1StringView(s.table) == QLatin1StringView("schedule_salles"))
            extra = kPendingLessonReference.arg(QLatin1StringView(s.table), QStringLiteral("salle_id"));
        auto removed = db.execute(
            kDelete.arg(QLatin1StringView(s.table), extra),
            {QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact)), QString::fromLatin1(s.entityType)});
        if (!removed)
            return std::unexpected(removed.error());
    }
    return {};
}
