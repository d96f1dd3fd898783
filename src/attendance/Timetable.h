#pragma once

#include "store/DbService.h"
#include "ui/Choice.h"
#include "ui/PrintDocument.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

class SyncService;

// The timetable's rules and its local reads and writes: lessons, periods, rooms and the time
// range of each class. Every write commits with its outbox entry.
namespace Timetable {

// "lundi" → "Lundi" … "samedi" → "Samedi", in grid order (no Sunday).
const ChoiceList& days();
// "cours" (default), "pause", "etude".
const ChoiceList& periodTypes();
// "classe" (default), "laboratoire", "amphitheatre".
const ChoiceList& roomTypes();
// "libre" (default), "matin", "apres_midi", "aucun".
const ChoiceList& plageModes();

// "Nom (CODE)", or "Nom" without a code.
QString subjectLabel(const QString& nom, const QString& code);
// "Nom Prénom" without surrounding blanks.
QString teacherLabel(const QString& nom, const QString& prenom);
// The first five characters of a stored time ("08:00:00" → "08:00").
QString shortTime(const QString& time);
// "Dernière synchro" time: dd/MM/yyyy HH:mm:ss in local time; the text itself when unreadable.
QString lastPullText(const QString& serverTime);

// An identifier as the service reads it: a decimal number ("12.0" → 12), 0 for an empty one, and
// the text itself for any other (the UUID of a row made here), so the service can still find it.
QJsonValue payloadId(const QString& id);

inline QString fallbackStart()
{
    return QStringLiteral("08:00");
}
inline QString fallbackEnd()
{
    return QStringLiteral("09:00");
}
inline QString noRoomName()
{
    return QStringLiteral("—");
}
// The entity id of the one time-range entry.
inline QString plagesEntityId()
{
    return QStringLiteral("plages-batch");
}

// ---- Checks of the forms: a French refusal, or none when the input may be saved ----

// The school year first (even with every list filled), then the periods, then the other lists.
std::optional<QString> checkNewLesson(const QString& schoolYear, bool hasPeriods, bool hasClasses, bool hasSubjects,
                                      bool hasTeachers);
// Times as HH:MM; the end must come after the start.
std::optional<QString> checkPeriod(const QString& libelle, const QString& start, const QString& end);
std::optional<QString> checkRoom(const QString& nom);

// ---- Reads ----

struct HubCounts
{
    qint64 lessons = 0;
    qint64 periods = 0;
    qint64 rooms = 0;
    qint64 pending = 0; // PENDING outbox rows of the timetable's entity types
    QString lastPullAt; // as stored; empty when no pull is known
};
DbResult<HubCounts> hubCounts(DbService& db);

struct Period
{
    QString id;
    QString libelle;
    QString start;
    QString end;
    QString type;
    qint64 ordre = 0;
};
struct Room
{
    QString id;
    QString nom;
    QString type;
    bool active = true;
};
struct Lesson
{
    QString id;
    QString classId;
    QString subjectId;
    QString teacherId;
    QString periodId;
    QString roomId; // empty: no room
    QString teacherName;
    QString subjectName;
    QString roomName;
    QString day;
    QString start;
    QString end;
};

// Periods by ordre, then start time.
DbResult<QList<Period>> periods(DbService& db);
// Rooms by name; active ones only when asked.
DbResult<QList<Room>> rooms(DbService& db, bool activeOnly);
// Subjects by nom, labelled "Nom (CODE)".
DbResult<ChoiceList> subjects(DbService& db);
// Teachers by nom, labelled "Nom Prénom".
DbResult<ChoiceList> teachers(DbService& db);
// The current school year's identifier; empty before the first pull.
DbResult<QString> schoolYear(DbService& db);
// The lessons of a class by start time (text order).
DbResult<QList<Lesson>> lessonsOfClass(DbService& db, const QString& classId);
DbResult<std::optional<Lesson>> lesson(DbService& db, const QString& id);

// The grid's six columns, Monday to Saturday: a lesson goes where its day, lower-cased, is the
// column's code; any other day is shown nowhere. Load order is kept inside a column.
QList<QList<Lesson>> byDay(const QList<Lesson>& lessons);

// The week of a class as a document: one landscape page, a row per time slot and a column per day,
// under the class and its school year (the print date is in the page footer).
PrintDocument gridDocument(const QString& schoolName, const QString& className, const QString& schoolYear,
                           const QList<Lesson>& lessons);
// The class's name and school year, for the printed grid; none when the class is not known here.
struct ClassInfo
{
    QString name;
    QString schoolYear;
};
DbResult<std::optional<ClassInfo>> classInfo(DbService& db, const QString& classId);

// ---- Writes (each with its outbox entry, in one transaction) ----

// What a lesson form submits: identifiers as chosen (empty: none) and the labels shown for them.
struct LessonChoice
{
    QString classId;
    QString day;
    QString periodId;
    QString subjectId;
    QString subjectLabel; // empty when no listed subject is chosen
    QString teacherId;
    QString teacherLabel;
    QString roomId; // empty: no room
    QString roomLabel;
};

// The times of a period known locally, or the fallback "08:00"/"09:00".
std::pair<QString, QString> periodTimes(const QList<Period>& periods, const QString& periodId);

// Returns the new lesson's id.
DbResult<QString> createLesson(DbService& db, SyncService& sync, const LessonChoice& choice, const QString& schoolYear,
                               const QList<Period>& periods);
// previousSubjectName: kept when no listed subject is chosen. A lesson that is gone updates
// nothing locally and still queues its entry.
DbResult<void> updateLesson(DbService& db, SyncService& sync, const QString& id, const LessonChoice& choice,
                            const QString& previousSubjectName, const QList<Period>& periods);
DbResult<void> deleteLesson(DbService& db, SyncService& sync, const QString& id);

// Stored after the periods already listed: ordre = their number + 1.
DbResult<QString> createPeriod(DbService& db, SyncService& sync, const QString& libelle, const QString& start,
                               const QString& end, const QString& type, int listedCount);
DbResult<void> deletePeriod(DbService& db, SyncService& sync, const QString& id);

DbResult<QString> createRoom(DbService& db, SyncService& sync, const QString& nom, const QString& type);
// Sets the room to the state asked (the entry carries it).
DbResult<void> setRoomActive(DbService& db, SyncService& sync, const QString& id, bool active);

struct Plage
{
    QString classId;
    QString className;
    QString mode;
    bool operator==(const Plage&) const = default;
};
// The stored ranges by class name; every class in "libre" when none is stored.
DbResult<QList<Plage>> plages(DbService& db);
// Inserts each class's range or updates its mode, and queues one entry holding them all.
DbResult<void> savePlages(DbService& db, SyncService& sync, const QList<Plage>& list);

} // namespace Timetable
