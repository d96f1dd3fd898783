/*
 * Implements the roll call's local rules: the four status options and the lists derived from them,
 * the conversion of a period identifier into the outgoing payload, and the reads and writes on the
 * attendances, schedules and schedule_creneaux tables. markPupil resolves the shown pupil id, then
 * passes SyncService::recordChange a write closure together with a MARK_ATTENDANCE request built
 * by markPayload. Each read returns a DbResult, so a database failure reaches the caller instead
 * of looking like an empty answer. marksOf and teacherPeriods share one query over the class's
 * pupils.
 */
#include "attendance/RollCall.h"

#include "store/LocalChoices.h"
#include "sync/LocalRows.h"
#include "sync/Outbox.h"
#include "sync/SyncService.h"

#include <limits>

namespace {

// Marks of the pupils of a class. The pupils are read first and each mark through the unique
// (student_id, date, creneau_id) key, so the sheet never scans the whole attendance history
// (CROSS JOIN fixes that order in SQLite's planner).
const QString kMarksOfClass =
    QStringLiteral("SELECT a.student_id AS student_id, a.status AS status FROM students s CROSS JOIN attendances a "
                   "ON a.student_id = s.id AND a.date = $2 AND a.creneau_id = $3 "
                   "WHERE s.class_id = $1 AND a.class_id = $1");
} // namespace

const QList<RollCall::StatusOption>& RollCall::statuses()
{
    // Built once, on the first call. The order here sets the order of statusCodes, statusButtons
    // and cardCaptions, so counts and captions line up by index.
    static const QList<StatusOption> options = {
        {QStringLiteral("present"), QStringLiteral("Présent"), QStringLiteral("Présents")},
        {QStringLiteral("absent"), QStringLiteral("Absent"), QStringLiteral("Absents")},
        {QStringLiteral("retard"), QStringLiteral("Retard"), QStringLiteral("Retards")},
        {QStringLiteral("excuse"), QStringLiteral("Excusé"), QStringLiteral("Excusés")},
    };
    return options;
}

QStringList RollCall::statusCodes()
{
    QStringList codes;
    for (const StatusOption& option : statuses())
        codes.append(option.code);
    return codes;
}

ChoiceList RollCall::statusButtons()
{
    ChoiceList buttons;
    for (const StatusOption& option : statuses())
        buttons.append({option.code, option.buttonLabel});
    return buttons;
}

QStringList RollCall::cardCaptions()
{
    QStringList captions;
    for (const StatusOption& option : statuses())
        captions.append(option.cardCaption);
    return captions;
}

std::optional<qint64> RollCall::payloadPeriodId(const QString& creneau)
{
    // Leading white space and a sign are read as a decimal reader would; the digits stop at the
    // first other character.
    qsizetype at = 0;
    // For " +42ab" the space is skipped, the sign is read as positive, and the digits give 42,
    // stopping at 'a', so 42 is returned. "0", "-5", "abc" and "" all give none.
    while (at < creneau.size() && creneau.at(at).isSpace())
        ++at;
    bool negative = false;
    if (at < creneau.size() && (creneau.at(at) == QLatin1Char('+') || creneau.at(at) == QLatin1Char('-'))) {
        negative = creneau.at(at) == QLatin1Char('-');
        ++at;
    }
    qint64 value = 0;
    bool anyDigit = false;
    for (; at < creneau.size(); ++at) {
        const QChar c = creneau.at(at);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        anyDigit = true;
        // Checked before multiplying, so value * 10 + 9 cannot pass qint64's maximum; an overlong
        // run of digits gives none instead of a wrapped number.
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
            return std::nullopt; // too large to send as an exact number
        value = value * 10 + (c.unicode() - '0');
    }
    // A minus sign gives none even for "-0", and a value of zero gives none, so only ids above 0
    // are sent.
    if (!anyDigit || negative || value <= 0)
        return std::nullopt;
    return value;
}

QJsonObject RollCall::markPayload(const QString& date, const QString& classId, const QString& status,
                                  const std::optional<QString>& creneau)
{
    QJsonObject payload{
        {QStringLiteral("date"), date},
        {QStringLiteral("classe_id"), classId},
        {QStringLiteral("statut"), status},
    };
    // No creneau means the daily sheet, and neither period field is added.
    if (creneau) {
        if (const auto number = payloadPeriodId(*creneau))
            payload.insert(QStringLiteral("creneau_id"), double(*number));
        else
            // Without a number the service would take this for the whole-day mark and overwrite it;
            // the period's own text tells it apart.
            payload.insert(QStringLiteral("creneau"), *creneau);
    }
    return payload;
}

DbResult<void> RollCall::markPupil(DbService& db, SyncService& sync, const QString& shownPupilId,
                                   const QString& status, const QString& classId, const QString& date,
                                   const std::optional<QString>& creneau)
{
    // Without an open connection nothing is written and nothing is queued.
    if (!db.connection())
        return std::unexpected(DbError{DbService::notInitializedMessage()});
    // A sheet opened before the sync re-keyed a pupil still shows the local id.
    auto resolved = LocalRows::resolvePupilId(*db.connection(), shownPupilId);
    if (!resolved)
        return std::unexpected(resolved.error());
    const QString pupilId = *resolved;
    // The daily sheet stores its marks under the "journee" period, so the daily mark and the
    // per-period marks of the same date are separate rows.
    const QString period = creneau.value_or(dailyPeriod());
    auto write = [&]() -> DbResult<void> {
        auto existing = db.select(
            QStringLiteral("SELECT id FROM attendances WHERE student_id = $1 AND date = $2 AND creneau_id = $3"),
            {pupilId, date, period});
        if (!existing)
            return std::unexpected(existing.error());
        // Reusing the existing row's id keeps the id the same across repeated marks; a new UUID is
        // made only for a pupil's first mark on that key.
        const QString id = existing->isEmpty() ? Outbox::newUuid() : textOf(existing->first().value("id"));
        // On a (student_id, date, creneau_id) conflict the status and the class are updated in
        // place. Either way, is_synced goes back to 0, so the changed mark counts as unsent.
        auto upserted = db.execute(
            QStringLiteral("INSERT INTO attendances (id, student_id, class_id, creneau_id, date, status, is_synced) "
                           "VALUES ($1, $2, $3, $4, $5, $6, 0) ON CONFLICT(student_id, date, creneau_id) DO UPDATE SET "
                           "status = excluded.status, class_id = excluded.class_id, is_synced = 0"),
            {id, pupilId, classId, period, date, status});
        if (!upserted)
            return std::unexpected(upserted.error());
        return {};
    };
    // recordChange is given the write closure to run along with the queued entry. The closure
    // captures by reference, and the request is keyed on the resolved pupil id, not on the shown
    // one.
    auto recorded = sync.recordChange(write, MutationRequest{QStringLiteral("attendance"), pupilId,
                                                             QStringLiteral("MARK_ATTENDANCE"),
                                                             markPayload(date, classId, status, creneau)});
    if (!recorded)
        return std::unexpected(recorded.error());
    return {};
}

DbResult<QHash<QString, QString>> RollCall::marksOf(DbService& db, const QString& classId, const QString& date,
                                                    const QString& period)
{
    // Statuses are lowered here, so a stored "ABSENT" matches the lower-case code "absent" in this
    // map.
    auto rows = db.select(kMarksOfClass, {classId, date, period});
    if (!rows)
        return std::unexpected(rows.error());
    QHash<QString, QString> marks;
    marks.reserve(rows->size());
    for (const DbRow& row : std::as_const(*rows))
        marks.insert(textOf(row.value("student_id")), textOf(row.value("status")).toLower());
    return marks;
}

DbResult<ChoiceList> RollCall::teacherClassesOn(DbService& db, const QString& teacherId, const QString& weekday)
{
    auto rows = db.select(QStringLiteral("SELECT DISTINCT c.id AS id, c.name AS name FROM classes c "
                                         "JOIN schedules s ON s.class_id = c.id "
                                         "WHERE s.enseignant_id = $1 AND s.day_of_week = $2 ORDER BY c.name"),
                          {teacherId, weekday});
    if (!rows)
        return std::unexpected(rows.error());
    ChoiceList classes;
    for (const DbRow& row : std::as_const(*rows))
        classes.append({textOf(row.value("id")), textOf(row.value("name"))});
    // The SQL sorts by name, and the final order is whatever putClassesInSchoolOrder makes of that
    // list.
    LocalChoices::putClassesInSchoolOrder(classes);
    return classes;
}

DbResult<QList<RollCall::PeriodEntry>> RollCall::teacherPeriods(DbService& db, const QString& classId,
                                                                const QString& teacherId, const QString& weekday,
                                                                const QString& date)
{
    // The LEFT JOIN keeps lessons whose period is missing from schedule_creneaux. In SQLite their
    // null ordre sorts first, and then by start time.
    auto lessons = db.select(
        QStringLiteral("SELECT s.creneau_id AS creneau_id, s.subject_name AS subject_name, s.start_time AS start_time, "
                       "s.end_time AS end_time, c.id AS period_row, c.libelle AS libelle FROM schedules s "
                       "LEFT JOIN schedule_creneaux c ON c.id = s.creneau_id "
                       "WHERE s.class_id = $1 AND s.enseignant_id = $2 AND s.day_of_week = $3 "
                       "ORDER BY c.ordre, s.start_time"),
        {classId, teacherId, weekday});
    if (!lessons)
        return std::unexpected(lessons.error());
    QList<PeriodEntry> entries;
    for (const DbRow& lesson : std::as_const(*lessons)) {
        const QString creneau = textOf(lesson.value("creneau_id"));
        // A lesson without a period id cannot take a per-period roll call and is left out.
        if (creneau.isEmpty())
            continue;
        PeriodEntry entry;
        entry.id = creneau;
        entry.startTime = textOf(lesson.value("start_time"));
        entry.endTime = textOf(lesson.value("end_time"));
        // period_row is null only when the join found no period. The label is then the two times
        // joined by an en dash, such as "08:00–09:00".
        entry.label = lesson.value("period_row").isNull() ? entry.startTime + QChar(0x2013) + entry.endTime
                                                          : textOf(lesson.value("libelle"));
        entry.subject = textOf(lesson.value("subject_name"));
        // One marks query runs per lesson, using the lesson's own period id.
        auto rows = db.select(kMarksOfClass, {classId, date, creneau});
        if (!rows)
            return std::unexpected(rows.error());
        // done means at least one pupil of the class has a mark for this date and period, whatever
        // its status.
        entry.done = !rows->isEmpty();
        for (const DbRow& row : std::as_const(*rows)) {
            // Exact codes only: a stored "ABSENT" marks the period done without being counted.
            const QString status = textOf(row.value("status"));
            entry.present += status == QLatin1String("present");
            entry.absent += status == QLatin1String("absent");
            entry.late += status == QLatin1String("retard");
        }
        entries.append(entry);
    }
    return entries;
}

DbResult<std::optional<QString>> RollCall::periodLabel(DbService& db, const QString& creneauId)
{
    auto rows = db.select(QStringLiteral("SELECT libelle FROM schedule_creneaux WHERE id = $1"), {creneauId});
    if (!rows)
        return std::unexpected(rows.error());
    // A period that is not known locally is a successful empty answer, not an error.
    if (rows->isEmpty())
        return std::optional<QString>{};
    return std::optional<QString>{textOf(rows->first().value("libelle"))};
}
