#pragma once

#include "store/DbService.h"
#include "store/LocalChoices.h"
#include "ui/Choice.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

class SyncService;

// The roll call's rules and local reads and writes, shared by the daily and the per-period sheets.
namespace RollCall {
// The period of the whole-day roll call.
inline QString dailyPeriod()
{
    return QStringLiteral("journee");
}

struct StatusOption
{
    QString code;
    QString buttonLabel;
    QString cardCaption;
};
// "present", "absent", "retard", "excuse", in the order of the buttons and the summary cards.
const QList<StatusOption>& statuses();
QStringList statusCodes();
ChoiceList statusButtons();
QStringList cardCaptions();

// The per-period payload's `creneau_id`: the leading decimal digits of the period identifier
// when they make a number above 0; none otherwise (the field is then left out).
std::optional<qint64> payloadPeriodId(const QString& creneau);

// The MARK_ATTENDANCE payload. creneau: none for the daily sheet (no period field).
QJsonObject markPayload(const QString& date, const QString& classId, const QString& status,
                        const std::optional<QString>& creneau);

// Upserts the mark on its (pupil, date, period) key, keeping the row's id, and queues its
// outbox entry, both in one transaction. creneau: none for the daily sheet.
DbResult<void> markPupil(DbService& db, SyncService& sync, const QString& pupilId, const QString& status,
                         const QString& classId, const QString& date, const std::optional<QString>& creneau);

// The current marks of the class's pupils for a date and period, pupil id → status in lower case.
DbResult<QHash<QString, QString>> marksOf(DbService& db, const QString& classId, const QString& date,
                                          const QString& period);

// The classes where the teacher has a lesson on that weekday, ordered by name.
DbResult<ChoiceList> teacherClassesOn(DbService& db, const QString& teacherId, const QString& weekday);

struct PeriodEntry
{
    QString id;
    QString label;
    QString startTime;
    QString endTime;
    QString subject;
    bool done = false;
    int present = 0;
    int absent = 0;
    int late = 0;
};

// The teacher's lessons of a class on a date's weekday, in period order, with their roll-call state.
DbResult<QList<PeriodEntry>> teacherPeriods(DbService& db, const QString& classId, const QString& teacherId,
                                            const QString& weekday, const QString& date);

// The label of a period; none when the period is not known locally.
DbResult<std::optional<QString>> periodLabel(DbService& db, const QString& creneauId);
} // namespace RollCall
