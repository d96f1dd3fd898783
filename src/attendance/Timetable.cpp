/*
 * Reads and writes the local timetable: lessons, periods, rooms, subjects, teachers and per-class
 * plages. It also provides label helpers, validators and a printable weekly grid. Read functions
 * map rows into plain structs through textOf. Each write wraps its SQL in a lambda and passes it
 * to SyncService::recordChange, together with an entity type, an id, an action name and a JSON
 * payload. recorded and recordedVoid turn recordChange's result into the caller's result, and ids
 * in payloads go through payloadId so numeric ids are sent as JSON numbers.
 */
#include "attendance/Timetable.h"

#include "sync/Outbox.h"
#include "sync/SyncService.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>

namespace {

// A stored identifier read back as text ("12.0" stays "12.0": compared as stored).
QVariant idOrNull(const QString& id)
{
    return id.isEmpty() ? QVariant() : QVariant(id);
}

// Reads exactly the columns listed in kLessonColumns, so a column added there must also be read
// here.
Timetable::Lesson lessonOf(const DbRow& row)
{
    Timetable::Lesson l;
    l.id = textOf(row.value("id"));
    l.classId = textOf(row.value("class_id"));
    l.subjectId = textOf(row.value("matiere_id"));
    l.teacherId = textOf(row.value("enseignant_id"));
    l.periodId = textOf(row.value("creneau_id"));
    l.roomId = textOf(row.value("salle_id"));
    l.teacherName = textOf(row.value("teacher_name"));
    l.subjectName = textOf(row.value("subject_name"));
    l.roomName = textOf(row.value("room_name"));
    l.day = textOf(row.value("day_of_week"));
    l.start = textOf(row.value("start_time"));
    l.end = textOf(row.value("end_time"));
    return l;
}

// Shared by lessonsOfClass and lesson, so both queries return the columns that lessonOf expects.
const QString kLessonColumns = QStringLiteral(
    "id, class_id, matiere_id, enseignant_id, creneau_id, salle_id, teacher_name, subject_name, room_name, "
    "day_of_week, start_time, end_time");

// Keeps recordChange's error if there is one; otherwise it swaps the value for the caller's own
// value, such as the id generated before the write.
DbResult<QString> recorded(DbResult<QString> result, const QString& value)
{
    if (!result)
        return std::unexpected(result.error());
    return value;
}

// Discards recordChange's value and keeps only success or the error.
DbResult<void> recordedVoid(const DbResult<QString>& result)
{
    if (!result)
        return std::unexpected(result.error());
    return {};
}
} // namespace

// The order of the days matters: byDay uses each day's index as its column, and gridDocument adds
// one header per entry after the time column, matching the six day widths.
const ChoiceList& Timetable::days()
{
    static const ChoiceList list = {
        {QStringLiteral("lundi"), QStringLiteral("Lundi")},       {QStringLiteral("mardi"), QStringLiteral("Mardi")},
        {QStringLiteral("mercredi"), QStringLiteral("Mercredi")}, {QStringLiteral("jeudi"), QStringLiteral("Jeudi")},
        {QStringLiteral("vendredi"), QStringLiteral("Vendredi")}, {QStringLiteral("samedi"), QStringLiteral("Samedi")},
    };
    return list;
}

const ChoiceList& Timetable::periodTypes()
{
    static const ChoiceList list = {{QStringLiteral("cours"), QStringLiteral("Cours")},
                                    {QStringLiteral("pause"), QStringLiteral("Pause")},
                                    {QStringLiteral("etude"), QStringLiteral("Étude")}};
    return list;
}

const ChoiceList& Timetable::roomTypes()
{
    static const ChoiceList list = {{QStringLiteral("classe"), QStringLiteral("Classe")},
                                    {QStringLiteral("laboratoire"), QStringLiteral("Laboratoire")},
                                    {QStringLiteral("amphitheatre"), QStringLiteral("Amphithéâtre")}};
    return list;
}

const ChoiceList& Timetable::plageModes()
{
    static const ChoiceList list = {{QStringLiteral("libre"), QStringLiteral("Libre (matin + après-midi)")},
                                    {QStringLiteral("matin"), QStringLiteral("Matin seulement")},
                                    {QStringLiteral("apres_midi"), QStringLiteral("Après-midi seulement")},
                                    {QStringLiteral("aucun"), QStringLiteral("Aucune plage autorisée")}};
    return list;
}

// The code is appended in parentheses only when there is one, e.g. Maths with MA gives "Maths
// (MA)", and Maths alone stays "Maths".
QString Timetable::subjectLabel(const QString& nom, const QString& code)
{
    return code.isEmpty() ? nom : nom + QStringLiteral(" (") + code + QLatin1Char(')');
}

// Trimming means a missing first name or last name leaves no stray space.
QString Timetable::teacherLabel(const QString& nom, const QString& prenom)
{
    return (nom + QLatin1Char(' ') + prenom).trimmed();
}

QString Timetable::shortTime(const QString& time)
{
    // Keeps the first five characters, e.g. "08:30:00" becomes "08:30".
    return time.left(5);
}

QString Timetable::lastPullText(const QString& serverTime)
{
    // Tries ISO text with milliseconds first, then plain ISO, and shows the result in local time;
    // text that matches neither form is returned unchanged.
    QDateTime when = QDateTime::fromString(serverTime, Qt::ISODateWithMs);
    if (!when.isValid())
        when = QDateTime::fromString(serverTime, Qt::ISODate);
    if (!when.isValid())
        return serverTime;
    return when.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

QJsonValue Timetable::payloadId(const QString& id)
{
    // Text made of digits, with an optional sign and decimal part, becomes a JSON number, e.g. "
    // 42 " gives 42 and "12.5" gives 12.5. Any other text, such as a UUID, stays a string, and
    // blank text becomes 0.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?\\d+(\\.\\d+)?$"));
    const QString trimmed = id.trimmed();
    if (trimmed.isEmpty())
        return 0;
    if (decimal.match(trimmed).hasMatch())
        return trimmed.toDouble();
    return trimmed;
}

std::optional<QString> Timetable::checkNewLesson(const QString& schoolYear, bool hasPeriods, bool hasClasses,
                                                 bool hasSubjects, bool hasTeachers)
{
    // The checks run in order and the first failure is returned, so a missing school year is
    // reported before missing periods; nullopt means a lesson may be created.
    if (schoolYear.trimmed().isEmpty())
        return QStringLiteral("Synchronisez d'abord pour récupérer l'année scolaire.");
    if (!hasPeriods)
        return QStringLiteral("Ajoutez d'abord un créneau horaire.");
    if (!hasClasses || !hasSubjects || !hasTeachers)
        return QStringLiteral("Synchronisez d'abord pour récupérer les classes, matières et enseignants.");
    return std::nullopt;
}

std::optional<QString> Timetable::checkPeriod(const QString& libelle, const QString& start, const QString& end)
{
    if (libelle.trimmed().isEmpty())
        return QStringLiteral("Le libellé est obligatoire.");
    // Compares the HH:mm prefixes as text, and an end equal to the start is refused as well, e.g.
    // 08:00 to 08:00.
    if (shortTime(end) <= shortTime(start))
        return QStringLiteral("L'heure de fin doit être après l'heure de début.");
    return std::nullopt;
}

std::optional<QString> Timetable::checkRoom(const QString& nom)
{
    if (nom.trimmed().isEmpty())
        return QStringLiteral("Le nom de la salle est obligatoire.");
    return std::nullopt;
}

DbResult<Timetable::HubCounts> Timetable::hubCounts(DbService& db)
{
    // A single query returns one row of totals. pending counts only the queued offline changes
    // whose entity type starts with schedule_, and last_pull_at is null when the metadata key has
    // no row.
    auto rows = db.select(QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM schedules) AS lessons, (SELECT COUNT(*) FROM schedule_creneaux) AS periods, "
        "(SELECT COUNT(*) FROM schedule_salles) AS rooms, (SELECT COUNT(*) FROM offline_mutations "
        "WHERE status = 'PENDING' AND entity_type LIKE 'schedule_%') AS pending, "
        "(SELECT value FROM sync_metadata WHERE key = 'last_pull_at') AS last_pull_at"));
    if (!rows)
        return std::unexpected(rows.error());
    const DbRow& row = rows->first();
    HubCounts counts;
    counts.lessons = row.value("lessons").toLongLong();
    counts.periods = row.value("periods").toLongLong();
    counts.rooms = row.value("rooms").toLongLong();
    counts.pending = row.value("pending").toLongLong();
    counts.lastPullAt = textOf(row.value("last_pull_at"));
    return counts;
}

DbResult<QList<Timetable::Period>> Timetable::periods(DbService& db)
{
    return db.selectAs(
        QStringLiteral("SELECT id, libelle, heure_debut, heure_fin, type, ordre FROM schedule_creneaux "
                       "ORDER BY ordre, heure_debut"),
        {}, [](const DbRow& row) {
            return Period{textOf(row.value("id")),        textOf(row.value("libelle")), textOf(row.value("heure_debut")),
                          textOf(row.value("heure_fin")), textOf(row.value("type")),    row.value("ordre").toLongLong()};
        });
}

DbResult<QList<Timetable::Room>> Timetable::rooms(DbService& db, bool activeOnly)
{
    // With activeOnly the WHERE clause is added; otherwise %1 becomes empty text and every room is
    // listed. A room counts as active only when its stored value is exactly 1.
    return db.selectAs(QStringLiteral("SELECT id, nom, type, active FROM schedule_salles %1 ORDER BY nom")
                           .arg(activeOnly ? QStringLiteral("WHERE active = 1") : QString()),
                       {}, [](const DbRow& row) {
                           return Room{textOf(row.value("id")), textOf(row.value("nom")), textOf(row.value("type")),
                                       row.value("active").toLongLong() == 1};
                       });
}

DbResult<ChoiceList> Timetable::subjects(DbService& db)
{
    return db.selectAs(QStringLiteral("SELECT id, nom, code FROM schedule_matieres ORDER BY nom"), {},
                       [](const DbRow& row) {
                           return Choice{textOf(row.value("id")),
                                         subjectLabel(textOf(row.value("nom")), textOf(row.value("code")))};
                       });
}

DbResult<ChoiceList> Timetable::teachers(DbService& db)
{
    return db.selectAs(QStringLiteral("SELECT id, nom, prenom FROM schedule_enseignants ORDER BY nom"), {},
                       [](const DbRow& row) {
                           return Choice{textOf(row.value("id")),
                                         teacherLabel(textOf(row.value("nom")), textOf(row.value("prenom")))};
                       });
}

DbResult<QString> Timetable::schoolYear(DbService& db)
{
    auto rows = db.select(QStringLiteral("SELECT value FROM sync_metadata WHERE key = 'edt_annee_scolaire_id'"));
    if (!rows)
        return std::unexpected(rows.error());
    // A missing metadata row gives an empty year rather than an error, and checkNewLesson then
    // refuses new lessons.
    return rows->isEmpty() ? QString() : textOf(rows->first().value("value"));
}

DbResult<QList<Timetable::Lesson>> Timetable::lessonsOfClass(DbService& db, const QString& classId)
{
    return db.selectAs(
        QStringLiteral("SELECT %1 FROM schedules WHERE class_id = $1 ORDER BY start_time").arg(kLessonColumns),
        {classId}, lessonOf);
}

DbResult<std::optional<Timetable::Lesson>> Timetable::lesson(DbService& db, const QString& id)
{
    auto rows = db.select(QStringLiteral("SELECT %1 FROM schedules WHERE id = $1").arg(kLessonColumns), {id});
    if (!rows)
        return std::unexpected(rows.error());
    // A lesson that doesn't exist is a success holding an empty optional; only a failed query is
    // an error.
    if (rows->isEmpty())
        return std::optional<Lesson>{};
    return std::optional<Lesson>{lessonOf(rows->first())};
}

QList<QList<Timetable::Lesson>> Timetable::byDay(const QList<Lesson>& lessons)
{
    // Groups the lessons into one list per entry of days(), matching each lesson's lowercased day
    // text against the day codes. A lesson whose day matches none of them, such as "dimanche" or a
    // value with a trailing space, is left out.
    QList<QList<Lesson>> columns(days().size());
    for (const Lesson& l : lessons) {
        const QString code = l.day.toLower();
        for (qsizetype d = 0; d < days().size(); ++d) {
            if (days().at(d).value == code) {
                columns[d].append(l);
                break;
            }
        }
    }
    return columns;
}

PrintDocument Timetable::gridDocument(const QString& schoolName, const QString& className, const QString& schoolYear,
                                      const QList<Lesson>& lessons)
{
    PrintDocument document;
    document.schoolName = schoolName;
    document.title = QStringLiteral("Emploi du temps — ") + className;
    document.orientation = PrintDocument::Orientation::Landscape;
    document.heading(QStringLiteral("Classe : %1 · Année scolaire %2")
                         .arg(className, schoolYear.isEmpty() ? QStringLiteral("—") : schoolYear));
    // One row per time slot, in time order; lessons sharing a slot and a day share the cell.
    const auto columns = byDay(lessons);
    // Collects the distinct start–end labels across all days. Sorting the text also sorts by time,
    // because both halves are zero-padded HH:mm prefixes.
    QStringList timeSlots;
    for (const auto& column : columns)
        for (const Lesson& l : column) {
            const QString slot = shortTime(l.start) + QStringLiteral(" – ") + shortTime(l.end);
            if (!timeSlots.contains(slot))
                timeSlots.append(slot);
        }
    std::sort(timeSlots.begin(), timeSlots.end());
    PrintTable table;
    table.headers.append(QStringLiteral("Horaire"));
    for (const Choice& day : days())
        table.headers.append(day.label);
    // Seven widths: one for the time column, then one for each of the six days.
    table.widths = {1.1, 2, 2, 2, 2, 2, 2};
    for (const QString& slot : std::as_const(timeSlots)) {
        QStringList row{slot};
        for (const auto& column : columns) {
            QStringList cell;
            // Several lessons on the same day and in the same slot are joined with " / " in one
            // cell.
            for (const Lesson& l : column)
                if (shortTime(l.start) + QStringLiteral(" – ") + shortTime(l.end) == slot)
                    cell.append(l.subjectName + QStringLiteral(" · ") + l.teacherName + QStringLiteral(" · ") +
                                l.roomName);
            row.append(cell.join(QStringLiteral(" / ")));
        }
        table.rows.append(row);
    }
    // With no lessons there are no slot rows, so a paragraph takes the place of the empty table.
    if (table.rows.isEmpty())
        document.paragraph(QStringLiteral("Pas de cours"));
    else
        document.table(std::move(table));
    return document;
}

DbResult<std::optional<Timetable::ClassInfo>> Timetable::classInfo(DbService& db, const QString& classId)
{
    auto rows = db.select(QStringLiteral("SELECT name, school_year FROM classes WHERE id = $1"), {classId});
    if (!rows)
        return std::unexpected(rows.error());
    // An unknown class is a success holding an empty optional, the same as lesson.
    if (rows->isEmpty())
        return std::optional<ClassInfo>{};
    return std::optional<ClassInfo>{
        ClassInfo{textOf(rows->first().value("name")), textOf(rows->first().value("school_year"))}};
}

// Looks up the chosen period's start and end times. An unknown or empty period id falls back to
// fallbackStart and fallbackEnd, so the stored row still gets times.
std::pair<QString, QString> Timetable::periodTimes(const QList<Period>& periods, const QString& periodId)
{
    for (const Period& p : periods) {
        if (p.id == periodId)
            return {p.start, p.end};
    }
    return {fallbackStart(), fallbackEnd()};
}

DbResult<QString> Timetable::createLesson(DbService& db, SyncService& sync, const LessonChoice& c,
                                          const QString& schoolYear, const QList<Period>& periods)
{
    // The id is generated before the write, so the same value goes into the row, the recorded
    // change and the return value.
    const QString id = Outbox::newUuid();
    const auto [start, end] = periodTimes(periods, c.periodId);
    // The write is not run here but passed to recordChange; its captures are references to this
    // function's locals.
    auto write = [&]() -> DbResult<void> {
        auto done = db.execute(
            QStringLiteral("INSERT INTO schedules (id, class_id, matiere_id, enseignant_id, creneau_id, salle_id, "
                           "annee_scolaire_id, teacher_name, subject_name, room_name, day_of_week, start_time, "
                           "end_time, revision_id) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, 1)"),
            {id, c.classId, idOrNull(c.subjectId), idOrNull(c.teacherId), idOrNull(c.periodId), idOrNull(c.roomId),
             schoolYear, c.teacherLabel, c.subjectLabel, c.roomId.isEmpty() ? noRoomName() : c.roomLabel, c.day, start,
             end});
        if (!done)
            return std::unexpected(done.error());
        return {};
    };
    // An empty subject, teacher or period id is sent as 0 through payloadId, while an empty room
    // id is sent as JSON null.
    const QJsonObject payload{
        {QStringLiteral("annee_scolaire_id"), payloadId(schoolYear)},
        {QStringLiteral("jour"), c.day},
        {QStringLiteral("classe_id"), payloadId(c.classId)},
        {QStringLiteral("matiere_id"), payloadId(c.subjectId)},
        {QStringLiteral("enseignant_id"), payloadId(c.teacherId)},
        {QStringLiteral("creneau_id"), payloadId(c.periodId)},
        {QStringLiteral("salle_id"), c.roomId.isEmpty() ? QJsonValue(QJsonValue::Null) : payloadId(c.roomId)},
    };
    return recorded(
        sync.recordChange(write, {QStringLiteral("schedule_seance"), id, QStringLiteral("CREATE_SEANCE"), payload}),
        id);
}

DbResult<void> Timetable::updateLesson(DbService& db, SyncService& sync, const QString& id, const LessonChoice& c,
                                       const QString& previousSubjectName, const QList<Period>& periods)
{
    const auto [start, end] = periodTimes(periods, c.periodId);
    auto write = [&]() -> DbResult<void> {
        auto done = db.execute(
            QStringLiteral("UPDATE schedules SET day_of_week = $1, creneau_id = $2, matiere_id = $3, "
                           "enseignant_id = $4, salle_id = $5, subject_name = $6, teacher_name = $7, room_name = $8, "
                           "start_time = $9, end_time = $10 WHERE id = $11"),
            {c.day, idOrNull(c.periodId), idOrNull(c.subjectId), idOrNull(c.teacherId), idOrNull(c.roomId),
             c.subjectId.isEmpty() ? previousSubjectName : c.subjectLabel, c.teacherLabel,
             c.roomId.isEmpty() ? noRoomName() : c.roomLabel, start, end, id});
        if (!done)
            return std::unexpected(done.error());
        return {};
    };
    // Unlike the create payload, this one carries neither the class nor the school year.
    const QJsonObject payload{
        {QStringLiteral("jour"), c.day},
        {QStringLiteral("creneau_id"), payloadId(c.periodId)},
        {QStringLiteral("matiere_id"), payloadId(c.subjectId)},
        {QStringLiteral("enseignant_id"), payloadId(c.teacherId)},
        {QStringLiteral("salle_id"), c.roomId.isEmpty() ? QJsonValue(QJsonValue::Null) : payloadId(c.roomId)},
    };
    return recordedVoid(
        sync.recordChange(write, {QStringLiteral("schedule_seance"), id, QStringLiteral("UPDATE_SEANCE"), payload}));
}

DbResult<void> Timetable::deleteLesson(DbService& db, SyncService& sync, const QString& id)
{
    auto write = [&]() -> DbResult<void> {
        if (auto done = db.execute(QStringLiteral("DELETE FROM schedules WHERE id = $1"), {id}); !done)
            return std::unexpected(done.error());
        return {};
    };
    // A delete sends an empty payload; the entity id alone names the lesson.
    return recordedVoid(
        sync.recordChange(write, {QStringLiteral("schedule_seance"), id, QStringLiteral("DELETE_SEANCE"), {}}));
}

DbResult<QString> Timetable::createPeriod(DbService& db, SyncService& sync, const QString& libelle,
                                          const QString& start, const QString& end, const QString& type,
                                          int listedCount)
{
    const QString id = Outbox::newUuid();
    auto write = [&]() -> DbResult<void> {
        auto done =
            db.execute(QStringLiteral("INSERT INTO schedule_creneaux (id, libelle, heure_debut, heure_fin, type, "
                                      "ordre, revision_id) VALUES ($1, $2, $3, $4, $5, $6, 1)"),
                       {id, libelle, start, end, type, listedCount + 1});
        if (!done)
            return std::unexpected(done.error());
        return {};
    };
    const QJsonObject payload{{QStringLiteral("libelle"), libelle},
                              {QStringLiteral("heure_debut"), start},
                              {QStringLiteral("heure_fin"), end},
                              {QStringLiteral("type"), type}};
    return recorded(
        sync.recordChange(write, {QStringLiteral("schedule_creneau"), id, QStringLiteral("CREATE_CRENEAU"), payload}),
        id);
}

DbResult<void> Timetable::deletePeriod(DbService& db, SyncService& sync, const QString& id)
{
    auto write = [&]() -> DbResult<void> {
        if (auto done = db.execute(QStringLiteral("DELETE FROM schedule_creneaux WHERE id = $1"), {id}); !done)
            return std::unexpected(done.error());
        return {};
    };
    // Deleting a period removes only its own row; lessons that refer to it by creneau_id are not
    // touched here.
    return recordedVoid(
        sync.recordChange(write, {QStringLiteral("schedule_creneau"), id, QStringLiteral("DELETE_CRENEAU"), {}}));
}

DbResult<QString> Timetable::createRoom(DbService& db, SyncService& sync, const QString& nom, const QString& type)
{
    const QString id = Outbox::newUuid();
    auto write = [&]() -> DbResult<void> {
        // A new room always starts active, with revision 1.
        auto done = db.execute(QStringLiteral("INSERT INTO schedule_salles (id, nom, type, active, revision_id) "
                                              "VALUES ($1, $2, $3, 1, 1)"),
                               {id, nom, type});
        if (!done)
            return std::unexpected(done.error());
        return {};
    };
    const QJsonObject payload{{QStringLiteral("nom"), nom}, {QStringLiteral("type"), type}};
    return recorded(
        sync.recordChange(write, {QStringLiteral("schedule_salle"), id, QStringLiteral("CREATE_SALLE"), payload}), id);
}

DbResult<void> Timetable::setRoomActive(DbService& db, SyncService& sync, const QString& id, bool active)
{
    auto write = [&]() -> DbResult<void> {
        auto done =
            db.execute(QStringLiteral("UPDATE schedule_salles SET active = $1 WHERE id = $2"), {active ? 1 : 0, id});
        if (!done)
            return std::unexpected(done.error());
        return {};
    };
    // The payload carries the new state as a JSON bool, while the row stores it as 1 or 0.
    return recordedVoid(sync.recordChange(write, {QStringLiteral("schedule_salle"), id, QStringLiteral("TOGGLE_SALLE"),
                                                  QJsonObject{{QStringLiteral("active"), active}}}));
}

DbResult<QList<Timetable::Plage>> Timetable::plages(DbService& db)
{
    auto rows = db.select(QStringLiteral("SELECT classe_id, classe, mode FROM schedule_plages ORDER BY classe"));
    if (!rows)
        return std::unexpected(rows.error());
    QList<Plage> list;
    // When no plage has been saved yet, every class is listed in mode libre, so the page still has
    // one entry per class; these defaults are not stored until savePlages runs.
    if (rows->isEmpty()) {
        auto classes = db.select(QStringLiteral("SELECT id, name FROM classes ORDER BY name"));
        if (!classes)
            return std::unexpected(classes.error());
        for (const DbRow& row : std::as_const(*classes))
            list.append({textOf(row.value("id")), textOf(row.value("name")), QStringLiteral("libre")});
        return list;
    }
    for (const DbRow& row : std::as_const(*rows))
        list.append({textOf(row.value("classe_id")), textOf(row.value("classe")), textOf(row.value("mode"))});
    return list;
}

DbResult<void> Timetable::savePlages(DbService& db, SyncService& sync, const QList<Plage>& list)
{
    auto write = [&]() -> DbResult<void> {
        for (const Plage& p : list) {
            // Upserts one row per class, keyed by classe_id. On a conflict only the mode changes
            // and the stored class name is kept, and the first failure stops the loop and returns
            // its error.
            auto done = db.execute(QStringLiteral("INSERT INTO schedule_plages (classe_id, classe, mode, revision_id) "
                                                  "VALUES ($1, $2, $3, 1) ON CONFLICT(classe_id) DO UPDATE SET "
                                                  "mode = excluded.mode"),
                                   {p.classId, p.className, p.mode});
            if (!done)
                return std::unexpected(done.error());
        }
        return {};
    };
    QJsonArray items;
    for (const Plage& p : list)
        items.append(
            QJsonObject{{QStringLiteral("classe_id"), payloadId(p.classId)}, {QStringLiteral("mode"), p.mode}});
    // All the classes go into one change under the fixed plagesEntityId(), with items holding each
    // class id and its mode.
    return recordedVoid(sync.recordChange(write, {QStringLiteral("schedule_plage"), plagesEntityId(),
                                                  QStringLiteral("UPDATE_CLASSE_PLAGES"),
                                                  QJsonObject{{QStringLiteral("items"), items}}}));
}
