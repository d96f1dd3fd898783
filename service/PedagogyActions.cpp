/*
 * Applies the pedagogy actions a device sends (grades, exam results, class councils, lesson
 * records and seating plans) to the SQLite store. It also exposes a loopback inspection route over
 * the same tables. apply picks a handler by the entry's action name, and each handler checks the
 * payload in a fixed order and stops at the first failure with a rejected answer. Only when every
 * check passes does a handler write its rows, tagged with a revision number from
 * sql::nextRevision, and answer applied. schemaSql creates the grade, exam result, council and
 * lesson tables, whose unique keys are the conflict targets of the inserts.
 */
#include "PedagogyActions.h"

#include "Http.h"
#include "Json.h"
#include "ServiceServer.h"
#include "ServiceStore.h"
#include "Text.h"

#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QTime>

namespace pedagogyactions {

namespace {

// A rejected answer is always returned before any write, so the store is left unchanged.
QJsonObject rejected(const QString& message)
{
    return QJsonObject{{QStringLiteral("status"), QStringLiteral("rejected")}, {QStringLiteral("message"), message}};
}

QJsonObject applied(const QString& message)
{
    return QJsonObject{{QStringLiteral("status"), QStringLiteral("applied")}, {QStringLiteral("message"), message}};
}

// A pupil named by the client: the service's identifier, or the local identifier of a pupil registered
// offline on this same device and already created here.
QString resolveStudent(SqliteConnection& db, const QString& deviceId, const QString& id)
{
    if (id.isEmpty())
        return {};
    // The service identifier is tried first. An id that exists both as a service id and as a local
    // id of this device therefore resolves to the service pupil.
    if (sql::scalar(db, QStringLiteral("SELECT 1 FROM students WHERE id = $1"), {id}).isValid())
        return id;
    // When no row matches, the text of the invalid QVariant is empty, which callers read as an
    // unknown pupil.
    return sql::scalar(db,
                       QStringLiteral("SELECT id FROM students WHERE origin_device_id = $1 AND origin_local_id = $2"),
                       {deviceId, id})
        .toString();
}

bool classKnown(SqliteConnection& db, const QString& classId)
{
    // An empty id is refused without a query.
    return !classId.isEmpty() &&
           sql::scalar(db, QStringLiteral("SELECT 1 FROM classes WHERE id = $1"), {classId}).isValid();
}

QString text(const QJsonObject& payload, const char* name)
{
    const QJsonValue value = payload.value(QLatin1String(name));
    // Strings are trimmed, and numbers go through json::identifier, so 12 or 12.0 become "12".
    // Booleans, objects, arrays and missing members give an empty text.
    return value.isString() ? value.toString().trimmed() : json::identifier(value);
}

std::optional<double> markOf(const QJsonValue& value)
{
    // Only JSON numbers count: the text "15" is refused, 0 and 20 are accepted, and 20.5 is not.
    if (!value.isDouble())
        return std::nullopt;
    const double score = value.toDouble();
    if (score < 0.0 || score > 20.0)
        return std::nullopt;
    return score;
}

bool validDay(const QString& day)
{
    // The length test demands a zero-padded month and day. QDate then rejects impossible days such
    // as a 30 February or a month 13.
    return day.size() == 10 && QDate::fromString(day, Qt::ISODate).isValid();
}

QString invalidDay(const QString& day)
{
    return QStringLiteral("Date invalide : « %1 » (attendu AAAA-MM-JJ).").arg(day);
}

// Upper-case codes for the grade grid, kept apart from the lesson subjects in createLesson, which
// use full labels.
const QSet<QString>& gridSubjects()
{
    static const QSet<QString> codes = {QStringLiteral("MATHEMATIQUES"), QStringLiteral("PHYSIQUE"),
                                        QStringLiteral("FRANCAIS"), QStringLiteral("ANGLAIS"),
                                        QStringLiteral("HISTOIRE_GEO")};
    return codes;
}

QJsonObject updateGrade(SqliteConnection& db, const Entry& e)
{
    // For a grade, the entity id names the pupil. An exam result instead takes its pupil from the
    // payload.
    const QString student = resolveStudent(db, e.deviceId, e.entityId);
    if (student.isEmpty())
        return rejected(QStringLiteral("Élève inconnu : %1.").arg(e.entityId));
    const QString subject = text(e.payload, "subject");
    if (!gridSubjects().contains(subject))
        return rejected(QStringLiteral("Matière inconnue : « %1 ».").arg(subject));
    const auto score = markOf(e.payload.value(QStringLiteral("score")));
    if (!score)
        return rejected(QStringLiteral("Note invalide : un nombre de 0 à 20 est attendu."));
    const QString day = text(e.payload, "date");
    if (!validDay(day))
        return rejected(invalidDay(day));
    // Upsert on (student, subject, date): a second grade for the same pupil, subject and day
    // overwrites score, device and revision. max_score stays 20.
    sql::exec(db,
              QStringLiteral("INSERT INTO grades (student_id, subject, score, max_score, date, device_id, revision_id) "
                             "VALUES ($1, $2, $3, 20, $4, $5, $6) ON CONFLICT(student_id, subject, date) DO UPDATE SET "
                             "score = excluded.score, device_id = excluded.device_id, revision_id = excluded.revision_id"),
              {student, subject, *score, day, e.deviceId, sql::nextRevision(db)});
    return applied(QStringLiteral("Note enregistrée."));
}

QJsonObject createExamResult(SqliteConnection& db, const Entry& e)
{
    // These lists are closed, and text is compared exactly, so any other session or mention,
    // including one in a different case, is rejected.
    static const QSet<QString> sessions = {QStringLiteral("examen_blanc_1"), QStringLiteral("examen_blanc_2"),
                                           QStringLiteral("bepc"), QStringLiteral("bac")};
    static const QSet<QString> mentions = {QStringLiteral("admis"),     QStringLiteral("ajourne"),
                                           QStringLiteral("refuse"),    QStringLiteral("tres_bien"),
                                           QStringLiteral("bien"),      QStringLiteral("assez_bien"),
                                           QStringLiteral("passable")};
    const QString named = text(e.payload, "student_id");
    const QString student = resolveStudent(db, e.deviceId, named);
    if (student.isEmpty())
        return rejected(QStringLiteral("Élève inconnu : %1.").arg(named));
    const QString session = text(e.payload, "type_examen");
    if (!sessions.contains(session))
        return rejected(QStringLiteral("Session d'examen inconnue : « %1 ».").arg(session));
    const QString mention = text(e.payload, "mention");
    if (!mentions.contains(mention))
        return rejected(QStringLiteral("Mention inconnue : « %1 ».").arg(mention));
    const auto score = markOf(e.payload.value(QStringLiteral("score")));
    if (!score)
        return rejected(QStringLiteral("Note invalide : un nombre de 0 à 20 est attendu."));
    const QString day = text(e.payload, "date");
    if (!validDay(day))
        return rejected(invalidDay(day));
    // Keyed by (device, local id). Replaying the same entry inserts nothing and still answers
    // applied, so a resent queue does not duplicate results.
    sql::exec(db,
              QStringLiteral("INSERT INTO exam_results (device_id, local_id, student_id, type_examen, score, mention, "
                             "date, revision_id) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) "
                             "ON CONFLICT(device_id, local_id) DO NOTHING"),
              {e.deviceId, e.entityId, student, session, *score, mention, day, sql::nextRevision(db)});
    return applied(QStringLiteral("Résultat d'examen enregistré."));
}

QJsonObject createCouncil(SqliteConnection& db, const Entry& e)
{
    const QString classId = text(e.payload, "class_id");
    if (!classKnown(db, classId))
        return rejected(QStringLiteral("Classe inconnue : %1.").arg(classId));
    const QString day = text(e.payload, "date_conseil");
    if (!validDay(day))
        return rejected(invalidDay(day));
    const QString start = text(e.payload, "heure_debut");
    // The pattern forces two digits on each side, so "9:30" fails, and QTime then refuses values
    // such as 25:00 or 12:60.
    static const QRegularExpression hhmm(QStringLiteral("^\\d{2}:\\d{2}$"));
    if (!hhmm.match(start).hasMatch() || !QTime::fromString(start, QStringLiteral("HH:mm")).isValid())
        return rejected(QStringLiteral("Heure de début invalide : « %1 » (attendu HH:MM).").arg(start));
    const QString agenda = text(e.payload, "ordre_du_jour");
    // Counted after trimming, so four letters padded with spaces still fail.
    if (agenda.size() < 5)
        return rejected(QStringLiteral("L'ordre du jour doit compter au moins 5 caractères."));
    // Read directly rather than through text(): a string is stored untrimmed, and any other JSON
    // type is bound as an empty QVariant.
    const QJsonValue decision = e.payload.value(QStringLiteral("decision_generale"));
    // Any non-empty statut is stored as sent; only an empty one falls back to tenu.
    QString statut = text(e.payload, "statut");
    if (statut.isEmpty())
        statut = QStringLiteral("tenu");
    sql::exec(db,
              QStringLiteral("INSERT INTO class_councils (device_id, local_id, class_id, date_conseil, heure_debut, lieu, "
                             "ordre_du_jour, decision_generale, statut, revision_id) VALUES ($1, $2, $3, $4, $5, $6, $7, "
                             "$8, $9, $10) ON CONFLICT(device_id, local_id) DO NOTHING"),
              {e.deviceId, e.entityId, classId, day, start, text(e.payload, "lieu"), agenda,
               decision.isString() ? QVariant(decision.toString()) : QVariant(), statut, sql::nextRevision(db)});
    return applied(QStringLiteral("PV de conseil de classe enregistré."));
}

QJsonObject createLesson(SqliteConnection& db, const Entry& e)
{
    // Exact display labels, accents and punctuation included, so "Mathematiques" without the
    // accent is refused.
    static const QSet<QString> subjects = {QStringLiteral("Mathématiques"),
                                           QStringLiteral("Français / Littérature"),
                                           QStringLiteral("Anglais (LV1)"),
                                           QStringLiteral("Histoire-Géographie"),
                                           QStringLiteral("Physique-Chimie"),
                                           QStringLiteral("Sciences de la Vie et de la Terre (SVT)"),
                                           QStringLiteral("Philosophie"),
                                           QStringLiteral("Informatique & TIC"),
                                           QStringLiteral("Éducation Physique et Sportive (EPS)"),
                                           QStringLiteral("Arts Plastiques / Musique")};
    const QString classId = text(e.payload, "class_id");
    if (!classKnown(db, classId))
        return rejected(QStringLiteral("Classe inconnue : %1.").arg(classId));
    const QString subject = text(e.payload, "matiere");
    if (!subjects.contains(subject))
        return rejected(QStringLiteral("Matière inconnue : « %1 ».").arg(subject));
    const QString day = text(e.payload, "date_cours");
    if (!validDay(day))
        return rejected(invalidDay(day));
    const QString title = text(e.payload, "titre_lecon");
    const QString content = text(e.payload, "contenu_seance");
    if (title.isEmpty() || content.isEmpty())
        return rejected(QStringLiteral("Le titre de la leçon et le déroulement de la séance sont requis."));
    const QString homework = text(e.payload, "devoir_a_faire");
    const QString due = text(e.payload, "date_limite_devoir");
    // The due date is checked only when present. Homework and due date are bound as empty
    // QVariants when their text is empty.
    if (!due.isEmpty() && !validDay(due))
        return rejected(invalidDay(due));
    sql::exec(db,
              QStringLiteral("INSERT INTO lesson_records (device_id, local_id, class_id, matiere, date_cours, titre_lecon, "
                             "contenu_seance, devoir_a_faire, date_limite_devoir, revision_id) VALUES ($1, $2, $3, $4, $5, "
                             "$6, $7, $8, $9, $10) ON CONFLICT(device_id, local_id) DO NOTHING"),
              {e.deviceId, e.entityId, classId, subject, day, title, content,
               homework.isEmpty() ? QVariant() : QVariant(homework), due.isEmpty() ? QVariant() : QVariant(due),
               sql::nextRevision(db)});
    return applied(QStringLiteral("Séance enregistrée dans le cahier de textes."));
}

QJsonObject saveSeating(SqliteConnection& db, const Entry& e)
{
    // The class comes from the payload or, when that is empty, from the entity id.
    QString classId = text(e.payload, "class_id");
    if (classId.isEmpty())
        classId = e.entityId;
    if (!classKnown(db, classId))
        return rejected(QStringLiteral("Classe inconnue : %1.").arg(classId));
    const QJsonValue seatingValue = e.payload.value(QStringLiteral("seating"));
    if (!seatingValue.isObject())
        return rejected(QStringLiteral("Plan de classe manquant : « seating » doit associer chaque place à un élève."));
    // Keys are row-column, with one to three digits each: "0-3" is row 0, column 3, while "1-2-3"
    // or "a-1" is refused.
    static const QRegularExpression seatKey(QStringLiteral("^(\\d{1,3})-(\\d{1,3})$"));
    struct Seat
    {
        QString student;
        int row;
        int col;
    };
    // Seats are collected first and written only after every key has passed, so a rejection leaves
    // the stored plan as it was.
    QList<Seat> seats;
    QSet<QString> placed;
    const QJsonObject seating = seatingValue.toObject();
    for (auto it = seating.constBegin(); it != seating.constEnd(); ++it) {
        const auto match = seatKey.match(it.key());
        if (!match.hasMatch())
            return rejected(
                QStringLiteral("Place invalide : « %1 » (attendu rangée-place, par exemple 0-3).").arg(it.key()));
        if (!it.value().isString())
            return rejected(QStringLiteral("Place %1 : un identifiant d'élève (ou un texte vide) est attendu.")
                                .arg(it.key()));
        const QString named = it.value().toString().trimmed();
        // An empty text marks a free seat and is skipped.
        if (named.isEmpty())
            continue;
        const QString student = resolveStudent(db, e.deviceId, named);
        if (student.isEmpty())
            return rejected(QStringLiteral("Élève inconnu : %1.").arg(named));
        // The pupil's current class must equal the class of the plan.
        if (sql::scalar(db, QStringLiteral("SELECT class_id FROM students WHERE id = $1"), {student}).toString() !=
            classId)
            return rejected(QStringLiteral("L'élève %1 n'est pas inscrit dans cette classe.").arg(named));
        // Duplicates are detected on the resolved id, so a pupil named once by service id and once
        // by local id is still caught.
        if (placed.contains(student))
            return rejected(QStringLiteral("L'élève %1 est placé deux fois dans le plan.").arg(named));
        placed.insert(student);
        seats.append({student, match.captured(1).toInt(), match.captured(2).toInt()});
    }
    // The plan is replaced, not merged: all rows of the class are deleted, then the collected
    // seats are inserted with this one shared revision. An empty seating object therefore clears
    // the plan and reports 0 place(s).
    const qint64 revision = sql::nextRevision(db);
    sql::exec(db, QStringLiteral("DELETE FROM seating WHERE class_id = $1"), {classId});
    for (const Seat& seat : std::as_const(seats))
        sql::exec(db,
                  QStringLiteral("INSERT INTO seating (class_id, student_id, row_num, col_num, revision_id) "
                                 "VALUES ($1, $2, $3, $4, $5)"),
                  {classId, seat.student, seat.row, seat.col, revision});
    return applied(QStringLiteral("Plan de classe enregistré (%1 place(s) occupée(s)).").arg(seats.size()));
}

// Converts query rows column by column with json::fromVariant, so integral reals come out as
// integers.
QJsonArray rowsJson(const QList<DbRow>& rows)
{
    QJsonArray list;
    for (const DbRow& row : rows) {
        QJsonObject object;
        for (auto it = row.constBegin(); it != row.constEnd(); ++it)
            object.insert(it.key(), json::fromVariant(it.value()));
        list.append(object);
    }
    return list;
}

} // namespace

std::optional<QJsonObject> apply(SqliteConnection& db, const Entry& entry)
{
    // Action names must match exactly, case included. Any other name returns none, which callers
    // can tell apart from a rejected answer.
    if (entry.action == QLatin1String("UPDATE_GRADE"))
        return updateGrade(db, entry);
    if (entry.action == QLatin1String("CREATE_EXAM_RESULT"))
        return createExamResult(db, entry);
    if (entry.action == QLatin1String("CREATE_CONSEIL_CLASSE"))
        return createCouncil(db, entry);
    if (entry.action == QLatin1String("CREATE_CAHIER_TEXTE"))
        return createLesson(db, entry);
    if (entry.action == QLatin1String("SAVE_CLASS_SEATING"))
        return saveSeating(db, entry);
    return std::nullopt;
}

QString schemaSql()
{
    // IF NOT EXISTS lets this run again on an existing database, but it never alters a table that
    // already exists.
    return QStringLiteral(R"SQL(
CREATE TABLE IF NOT EXISTS grades (
  id INTEGER PRIMARY KEY,
  student_id TEXT NOT NULL REFERENCES students(id),
  subject TEXT NOT NULL,
  score REAL NOT NULL,
  max_score REAL NOT NULL DEFAULT 20,
  date TEXT NOT NULL,
  device_id TEXT,
  revision_id INTEGER NOT NULL DEFAULT 1,
  UNIQUE (student_id, subject, date)
);
CREATE TABLE IF NOT EXISTS exam_results (
  id INTEGER PRIMARY KEY,
  device_id TEXT NOT NULL,
  local_id TEXT NOT NULL,
  student_id TEXT NOT NULL REFERENCES students(id),
  type_examen TEXT NOT NULL,
  score REAL NOT NULL,
  max_score REAL NOT NULL DEFAULT 20,
  mention TEXT NOT NULL,
  date TEXT NOT NULL,
  revision_id INTEGER NOT NULL DEFAULT 1,
  UNIQUE (device_id, local_id)
);
CREATE TABLE IF NOT EXISTS class_councils (
  id INTEGER PRIMARY KEY,
  device_id TEXT NOT NULL,
  local_id TEXT NOT NULL,
  class_id TEXT NOT NULL REFERENCES classes(id),
  date_conseil TEXT NOT NULL,
  heure_debut TEXT NOT NULL,
  lieu TEXT NOT NULL,
  ordre_du_jour TEXT NOT NULL,
  decision_generale TEXT,
  statut TEXT NOT NULL,
  revision_id INTEGER NOT NULL DEFAULT 1,
  UNIQUE (device_id, local_id)
);
CREATE TABLE IF NOT EXISTS lesson_records (
  id INTEGER PRIMARY KEY,
  device_id TEXT NOT NULL,
  local_id TEXT NOT NULL,
  class_id TEXT NOT NULL REFERENCES classes(id),
  matiere TEXT NOT NULL,
  date_cours TEXT NOT NULL,
  titre_lecon TEXT NOT NULL,
  contenu_seance TEXT NOT NULL,
  devoir_a_faire TEXT,
  date_limite_devoir TEXT,
  revision_id INTEGER NOT NULL DEFAULT 1,
  UNIQUE (device_id, local_id)
);
)SQL");
}

void registerAdminRoutes(httplib::Server& http, ServiceServer& service)
{
    // Captures service by reference, so the service must outlive the HTTP server.
    http.Get("/__admin/pedagogy", [&service](const httplib::Request& req, httplib::Response& res) {
        // Any caller not on a loopback address is refused with 403 through fail, before any
        // database access.
        if (!http::isLoopback(req))
            http::fail(403, QStringLiteral("Interface d'administration réservée à la boucle locale."));
        const QString classId = http::param(req, "class_id");
        // The access object lives until the handler returns, so it covers all five queries.
        auto access = service.store().access();
        SqliteConnection& db = access.db();
        const auto list = [&](const QString& select, const QString& classColumn, const QString& order) {
            // Without class_id, every row is returned. With it, the id is bound as $1, while the
            // column and ordering are fixed fragments.
            if (classId.isEmpty())
                return rowsJson(sql::select(db, select + QStringLiteral(" ORDER BY ") + order));
            return rowsJson(sql::select(db, select + QStringLiteral(" WHERE ") + classColumn +
                                                QStringLiteral(" = $1 ORDER BY ") + order,
                                        {classId}));
        };
        // grades and exam_results have no class column, so their class is looked up through the
        // pupil's row.
        const QString ofClass = QStringLiteral("(SELECT class_id FROM students s WHERE s.id = t.student_id)");
        http::sendJson(
            res,
            QJsonObject{
                {QStringLiteral("grades"), list(QStringLiteral("SELECT * FROM grades t"), ofClass, QStringLiteral("id"))},
                {QStringLiteral("exam_results"),
                 list(QStringLiteral("SELECT * FROM exam_results t"), ofClass, QStringLiteral("id"))},
                {QStringLiteral("councils"),
                 list(QStringLiteral("SELECT * FROM class_councils t"), QStringLiteral("class_id"), QStringLiteral("id"))},
                {QStringLiteral("lessons"),
                 list(QStringLiteral("SELECT * FROM lesson_records t"), QStringLiteral("class_id"), QStringLiteral("id"))},
                {QStringLiteral("seating"), list(QStringLiteral("SELECT * FROM seating t"), QStringLiteral("class_id"),
                                                 QStringLiteral("row_num, col_num"))},
            });
    });
}

} // namespace pedagogyactions
