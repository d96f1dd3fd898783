/*
 * Applies timetable and employee clock-in outbox entries to the service database, and serves two
 * admin views of the result that answer only on the loopback. apply accepts an entry only for its
 * five entity types, and an Applier then dispatches on the action string. Each handler checks the
 * payload, writes rows, usually advances the revision through sql::nextRevision and returns an
 * "applied" object. A failed check throws Refused, which apply turns into a "rejected" object.
 * Rows a device creates are recorded in device_origins, so later entries can name them by the
 * device's local identifier, and a create sent again returns the row already made.
 */
#include "TimetableActions.h"

#include "Http.h"
#include "Json.h"
#include "ServiceServer.h"
#include "ServiceStore.h"

#include <QDate>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QTime>

namespace timetableactions {

namespace {

// Carries only the message for the client. Only apply catches it, so a refusal becomes a per-entry
// result instead of an exception that leaves the module.
struct Refused
{
    QString message;
};

// Being noreturn, it can stand alone in an if with no else: the code after each check runs only
// when the check passed.
[[noreturn]] void refuse(const QString& message)
{
    throw Refused{message};
}

// The status and message are inserted last, so they override any members of extra with the same
// names.
QJsonObject applied(const QString& message, QJsonObject extra = {})
{
    extra.insert(QStringLiteral("status"), QStringLiteral("applied"));
    extra.insert(QStringLiteral("message"), message);
    return extra;
}

// Monday to Saturday in lower case. lessonFields lowercases "jour" before the lookup, so "Lundi"
// passes and "dimanche" is refused.
const QStringList& days()
{
    static const QStringList list = {QStringLiteral("lundi"), QStringLiteral("mardi"),    QStringLiteral("mercredi"),
                                     QStringLiteral("jeudi"), QStringLiteral("vendredi"), QStringLiteral("samedi")};
    return list;
}

// "12", 12 and "12.0" (a number stored by the client as text) all name row "12".
QString normalId(const QString& id)
{
    // Only a whole number followed by zeros after the point is cut: "12.00" gives "12" and " 7 "
    // gives "7", while "12.5" and "0012" stay as they are once trimmed.
    static const QRegularExpression wholeReal(QStringLiteral("^(\\d+)\\.0+$"));
    const QString trimmed = id.trimmed();
    if (const auto m = wholeReal.match(trimmed); m.hasMatch())
        return m.captured(1);
    return trimmed;
}

// The identifier a payload member holds; empty when absent or null.
QString payloadId(const QJsonObject& payload, const QString& name)
{
    return normalId(json::identifier(payload.value(name)));
}

bool isTime(const QString& text)
{
    // The pattern forces exactly two digits on each side, so "9:30" is refused and QTime then
    // rejects values out of range such as "25:00". Because the form is fixed, plain string
    // comparison orders the times, and the period and clock-out checks rely on that.
    static const QRegularExpression shape(QStringLiteral("^\\d\\d:\\d\\d$"));
    return shape.match(text).hasMatch() && QTime::fromString(text, QStringLiteral("HH:mm")).isValid();
}

// Holds references to the connection and the entry and lives only for the single run call made in
// apply, so both outlive it.
class Applier
{
public:
    Applier(SqliteConnection& db, const Entry& entry) : m_db(db), m_entry(entry) {}

    // The action is matched exactly and case-sensitively. Every action other than the eight named
    // below goes to clockIn.
    QJsonObject run()
    {
        const QString& action = m_entry.action;
        if (action == QLatin1String("CREATE_SEANCE"))
            return createLesson();
        if (action == QLatin1String("UPDATE_SEANCE"))
            return updateLesson();
        if (action == QLatin1String("DELETE_SEANCE"))
            return deleteLesson();
        if (action == QLatin1String("CREATE_CRENEAU"))
            return createPeriod();
        if (action == QLatin1String("DELETE_CRENEAU"))
            return deletePeriod();
        if (action == QLatin1String("CREATE_SALLE"))
            return createRoom();
        if (action == QLatin1String("TOGGLE_SALLE"))
            return toggleRoom();
        if (action == QLatin1String("UPDATE_CLASSE_PLAGES"))
            return savePlages();
        return clockIn();
    }

private:
    // A row named by the client: the service's identifier, or the one this device gave the row
    // it created offline. Empty when neither is known.
    QString resolve(const QString& kind, const QString& table, const QString& id)
    {
        // An empty identifier resolves to nothing without querying, and callers refuse or report
        // it.
        if (id.isEmpty())
            return {};
        // The table name is formatted into the SQL. Every call here passes a fixed table name.
        const QString exists = QStringLiteral("SELECT id FROM %1 WHERE id = $1").arg(table);
        // A service identifier that exists wins, even when this device also has a local row with
        // the same identifier.
        if (sql::scalar(m_db, exists, {id}).isValid())
            return id;
        // The mapping is keyed by this device, so another device's local identifier never maps
        // here.
        const QString mapped =
            sql::scalar(m_db,
                        QStringLiteral("SELECT service_id FROM device_origins WHERE device_id = $1 AND kind = $2 "
                                       "AND local_id = $3"),
                        {m_entry.deviceId, kind, id})
                .toString();
        // A mapping whose service row has since been deleted resolves to empty. deleteLesson, for
        // example, then answers "already deleted".
        if (mapped.isEmpty() || !sql::scalar(m_db, exists, {mapped}).isValid())
            return {};
        return mapped;
    }

    // The row this device already created for the entry's identifier (an entry sent again).
    QString alreadyCreated(const QString& kind)
    {
        if (m_entry.entityId.isEmpty())
            return {};
        // Only the mapping is read, keyed by device, kind and the entry's own entity id, so a
        // create sent again returns the first row's identifier before any payload check runs.
        return sql::scalar(m_db,
                           QStringLiteral("SELECT service_id FROM device_origins WHERE device_id = $1 AND kind = $2 "
                                          "AND local_id = $3"),
                           {m_entry.deviceId, kind, m_entry.entityId})
            .toString();
    }

    QString nextId(const QString& table)
    {
        // Identifiers are compared as integers, not as text. Ids "3" and "10" give "11", and an
        // empty table gives "1" because of COALESCE.
        return QString::number(
            sql::scalar(m_db, QStringLiteral("SELECT COALESCE(MAX(CAST(id AS INTEGER)), 0) + 1 FROM %1").arg(table))
                .toLongLong());
    }

    void remember(const QString& kind, const QString& serviceId)
    {
        // Nothing is recorded when the entry had no local identifier or the device already used
        // the service's number, for example a local "5" created as "5".
        if (m_entry.entityId.isEmpty() || m_entry.entityId == serviceId)
            return;
        // INSERT OR REPLACE means a repeated (device, kind, local id) key overwrites the earlier
        // mapping instead of failing.
        sql::exec(m_db,
                  QStringLiteral("INSERT OR REPLACE INTO device_origins (device_id, kind, local_id, service_id, "
                                 "client_mutation_id) VALUES ($1, $2, $3, $4, $5)"),
                  {m_entry.deviceId, kind, m_entry.entityId, serviceId, m_entry.clientMutationId});
    }

    // QJsonValue::toString gives an empty string for non-string values, so a time or label sent as
    // a number fails the same check as a missing one.
    QString text(const QString& name) const { return m_entry.payload.value(name).toString().trimmed(); }

    // roomId is a QVariant so that it stays unset when the lesson has no room, unlike the text
    // members.
    struct LessonFields
    {
        QString day;
        QString classId;
        QString subjectId;
        QString teacherId;
        QString periodId;
        QVariant roomId;
    };

    // Checks every member a lesson names; refuses the first unknown one.
    LessonFields lessonFields(bool withClass)
    {
        const QJsonObject& p = m_entry.payload;
        LessonFields f;
        // Lowercased before the check so the day matches case-blind.
        f.day = text(QStringLiteral("jour")).toLower();
        if (!days().contains(f.day))
            refuse(QStringLiteral("Jour invalide : « %1 » (lundi à samedi).").arg(text(QStringLiteral("jour"))));
        // Updates do not change class_id, so the class is neither read nor checked for them.
        if (withClass) {
            const QString classId = payloadId(p, QStringLiteral("classe_id"));
            if (!sql::scalar(m_db, QStringLiteral("SELECT 1 FROM classes WHERE id = $1"), {classId}).isValid())
                refuse(QStringLiteral("Classe inconnue : %1.").arg(classId));
            f.classId = classId;
        }
        const QString subject = payloadId(p, QStringLiteral("matiere_id"));
        if (!sql::scalar(m_db, QStringLiteral("SELECT 1 FROM matieres WHERE id = $1"), {subject}).isValid())
            refuse(QStringLiteral("Matière inconnue : %1.").arg(subject));
        f.subjectId = subject;
        const QString teacher = payloadId(p, QStringLiteral("enseignant_id"));
        if (!sql::scalar(m_db, QStringLiteral("SELECT 1 FROM enseignants WHERE id = $1"), {teacher}).isValid())
            refuse(QStringLiteral("Enseignant inconnu : %1.").arg(teacher));
        f.teacherId = teacher;
        const QString period = payloadId(p, QStringLiteral("creneau_id"));
        // Only the period and the room go through resolve, so they may be named by a local
        // identifier. Classes, subjects and teachers must carry service identifiers.
        f.periodId = resolve(QStringLiteral("creneau"), QStringLiteral("creneaux"), period);
        if (f.periodId.isEmpty())
            refuse(QStringLiteral("Créneau inconnu : %1.").arg(period));
        const QJsonValue room = p.value(QStringLiteral("salle_id"));
        // The room is optional. When it is absent or null, roomId stays unset, but a room that is
        // named and cannot be resolved is refused.
        if (!room.isNull() && !room.isUndefined()) {
            const QString roomId =
                resolve(QStringLiteral("salle"), QStringLiteral("salles"), normalId(json::identifier(room)));
            if (roomId.isEmpty())
                refuse(QStringLiteral("Salle inconnue : %1.").arg(json::identifier(room)));
            f.roomId = roomId;
        }
        return f;
    }

    QJsonObject createLesson()
    {
        // An entry sent again returns the stored row before any check, so it succeeds even if its
        // payload would now be refused.
        if (const QString known = alreadyCreated(QStringLiteral("seance")); !known.isEmpty())
            return applied(QStringLiteral("Séance déjà enregistrée."), {{QStringLiteral("server_id"), known}});
        const QString year = payloadId(m_entry.payload, QStringLiteral("annee_scolaire_id"));
        const QString current = sql::setting(m_db, QStringLiteral("annee_scolaire_id"));
        // Lessons are created only for the year in the annee_scolaire_id setting. With a payload
        // year of 7 and a setting of 8, the entry is refused, and a missing year shows as
        // "absente".
        if (year != current)
            refuse(QStringLiteral("Année scolaire %1 : seule l'année en cours (%2) peut être modifiée.")
                       .arg(year.isEmpty() ? QStringLiteral("absente") : year, current));
        const LessonFields f = lessonFields(true);
        const QString id = nextId(QStringLiteral("seances"));
        sql::exec(
            m_db,
            QStringLiteral("INSERT INTO seances (id, class_id, matiere_id, enseignant_id, creneau_id, salle_id, "
                           "annee_scolaire_id, day_of_week, revision_id) VALUES ($1, $2, $3, $4, $5, $6, $7, "
                           "$8, $9)"),
            {id, f.classId, f.subjectId, f.teacherId, f.periodId, f.roomId, current, f.day, sql::nextRevision(m_db)});
        // The mapping is written in the same push as the insert, so a resend of the entry finds it
        // through alreadyCreated.
        remember(QStringLiteral("seance"), id);
        return applied(QStringLiteral("Séance ajoutée."), {{QStringLiteral("server_id"), id}});
    }

    QJsonObject updateLesson()
    {
        // The entity id may be a service or a local identifier. The update rewrites every column
        // except the class, so an entry must carry all lesson fields and not only the changed
        // ones.
        const QString id = resolve(QStringLiteral("seance"), QStringLiteral("seances"), normalId(m_entry.entityId));
        if (id.isEmpty())
            refuse(QStringLiteral("Séance inconnue : %1.").arg(m_entry.entityId));
        const LessonFields f = lessonFields(false);
        sql::exec(m_db,
                  QStringLiteral("UPDATE seances SET day_of_week = $1, creneau_id = $2, matiere_id = $3, "
                                 "enseignant_id = $4, salle_id = $5, revision_id = $6 WHERE id = $7"),
                  {f.day, f.periodId, f.subjectId, f.teacherId, f.roomId, sql::nextRevision(m_db), id});
        return applied(QStringLiteral("Séance modifiée."), {{QStringLiteral("server_id"), id}});
    }

    QJsonObject deleteLesson()
    {
        // Deletion is idempotent: an unknown or already removed lesson is answered as applied,
        // whereas deletePeriod refuses an unknown period.
        const QString id = resolve(QStringLiteral("seance"), QStringLiteral("seances"), normalId(m_entry.entityId));
        if (id.isEmpty())
            return applied(QStringLiteral("Séance déjà supprimée."));
        sql::exec(m_db, QStringLiteral("DELETE FROM seances WHERE id = $1"), {id});
        // The revision is advanced even though no remaining row stores it.
        sql::nextRevision(m_db);
        return applied(QStringLiteral("Séance supprimée."));
    }

    QJsonObject createPeriod()
    {
        if (const QString known = alreadyCreated(QStringLiteral("creneau")); !known.isEmpty())
            return applied(QStringLiteral("Créneau déjà enregistré."), {{QStringLiteral("server_id"), known}});
        const QString label = text(QStringLiteral("libelle"));
        if (label.isEmpty())
            refuse(QStringLiteral("Le libellé du créneau est obligatoire."));
        const QString start = text(QStringLiteral("heure_debut"));
        const QString end = text(QStringLiteral("heure_fin"));
        if (!isTime(start) || !isTime(end))
            refuse(QStringLiteral("Heure invalide : %1 – %2 (attendu HH:MM).").arg(start, end));
        // Valid only because isTime fixed the HH:MM form. "08:00"–"09:30" passes, while equal
        // times or an end before the start is refused.
        if (end <= start)
            refuse(QStringLiteral("L'heure de fin (%1) doit être après l'heure de début (%2).").arg(end, start));
        const QString type = text(QStringLiteral("type"));
        static const QSet<QString> types = {QStringLiteral("cours"), QStringLiteral("pause"), QStringLiteral("etude")};
        if (!types.contains(type))
            refuse(QStringLiteral("Type de créneau inconnu : « %1 » (cours, pause ou etude).").arg(type));
        const QString id = nextId(QStringLiteral("creneaux"));
        // The new period is placed after the highest existing ordre, or first when the table is
        // empty.
        const qint64 order =
            sql::scalar(m_db, QStringLiteral("SELECT COALESCE(MAX(ordre), 0) + 1 FROM creneaux")).toLongLong();
        sql::exec(m_db,
                  QStringLiteral("INSERT INTO creneaux (id, libelle, heure_debut, heure_fin, type, ordre, revision_id) "
                                 "VALUES ($1, $2, $3, $4, $5, $6, $7)"),
                  {id, label, start, end, type, order, sql::nextRevision(m_db)});
        remember(QStringLiteral("creneau"), id);
        return applied(QStringLiteral("Créneau ajouté."), {{QStringLiteral("server_id"), id}});
    }

    QJsonObject deletePeriod()
    {
        const QString id = resolve(QStringLiteral("creneau"), QStringLiteral("creneaux"), normalId(m_entry.entityId));
        if (id.isEmpty())
            refuse(QStringLiteral("Créneau inconnu : %1.").arg(m_entry.entityId));
        // A period that any lesson still uses is refused, with the number of lessons in the
        // message, instead of leaving lessons pointing to a missing period.
        const qint64 uses =
            sql::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM seances WHERE creneau_id = $1"), {id}).toLongLong();
        if (uses > 0)
            refuse(QStringLiteral("Créneau utilisé par %1 séance(s) : suppression impossible.").arg(uses));
        sql::exec(m_db, QStringLiteral("DELETE FROM creneaux WHERE id = $1"), {id});
        sql::nextRevision(m_db);
        return applied(QStringLiteral("Créneau supprimé."));
    }

    QJsonObject createRoom()
    {
        if (const QString known = alreadyCreated(QStringLiteral("salle")); !known.isEmpty())
            return applied(QStringLiteral("Salle déjà enregistrée."), {{QStringLiteral("server_id"), known}});
        const QString name = text(QStringLiteral("nom"));
        if (name.isEmpty())
            refuse(QStringLiteral("Le nom de la salle est obligatoire."));
        const QString type = text(QStringLiteral("type"));
        static const QSet<QString> types = {QStringLiteral("classe"), QStringLiteral("laboratoire"),
                                            QStringLiteral("amphitheatre")};
        if (!types.contains(type))
            refuse(QStringLiteral("Type de salle inconnu : « %1 » (classe, laboratoire ou amphitheatre).").arg(type));
        const QString id = nextId(QStringLiteral("salles"));
        sql::exec(m_db,
                  QStringLiteral("INSERT INTO salles (id, nom, type, active, revision_id) VALUES ($1, $2, $3, 1, $4)"),
                  {id, name, type, sql::nextRevision(m_db)});
        remember(QStringLiteral("salle"), id);
        return applied(QStringLiteral("Salle ajoutée."), {{QStringLiteral("server_id"), id}});
    }

    QJsonObject toggleRoom()
    {
        const QString id = resolve(QStringLiteral("salle"), QStringLiteral("salles"), normalId(m_entry.entityId));
        if (id.isEmpty())
            refuse(QStringLiteral("Salle inconnue : %1.").arg(m_entry.entityId));
        const QJsonValue active = m_entry.payload.value(QStringLiteral("active"));
        // Only a JSON boolean is accepted. The string "true" or the number 1 is refused.
        if (!active.isBool())
            refuse(QStringLiteral("Champ « active » manquant : vrai ou faux attendu."));
        // The state is set, never flipped: an entry sent twice leaves the room as asked.
        sql::exec(m_db, QStringLiteral("UPDATE salles SET active = $1, revision_id = $2 WHERE id = $3"),
                  {active.toBool() ? 1 : 0, sql::nextRevision(m_db), id});
        return applied(active.toBool() ? QStringLiteral("Salle activée.") : QStringLiteral("Salle désactivée."));
    }

    QJsonObject savePlages()
    {
        // An empty array passes, still advances the revision and answers "0 classe(s)".
        const QJsonValue items = m_entry.payload.value(QStringLiteral("items"));
        if (!items.isArray())
            refuse(QStringLiteral("Champ « items » manquant : une liste est attendue."));
        static const QSet<QString> modes = {QStringLiteral("libre"), QStringLiteral("matin"),
                                            QStringLiteral("apres_midi"), QStringLiteral("aucun")};
        QList<std::pair<QString, QString>> changes;
        // Every item is checked before the first is written: the ranges apply whole or not at all.
        for (const QJsonValue& value : items.toArray()) {
            // A non-object item becomes an empty object, so its classe_id is read as empty and
            // checked like any other identifier.
            const QJsonObject item = value.toObject();
            const QString classId = payloadId(item, QStringLiteral("classe_id"));
            if (!sql::scalar(m_db, QStringLiteral("SELECT 1 FROM classes WHERE id = $1"), {classId}).isValid())
                refuse(QStringLiteral("Classe inconnue : %1.").arg(classId));
            const QString mode = item.value(QStringLiteral("mode")).toString();
            if (!modes.contains(mode))
                refuse(QStringLiteral("Plage inconnue pour la classe %1 : « %2 » (libre, matin, apres_midi ou "
                                      "aucun).")
                           .arg(classId, mode));
            changes.append({classId, mode});
        }
        // One revision is taken for the whole batch, so every class changed by this entry carries
        // the same revision_id.
        const qint64 revision = sql::nextRevision(m_db);
        for (const auto& [classId, mode] : std::as_const(changes))
            sql::exec(m_db, QStringLiteral("UPDATE classes SET mode = $1, revision_id = $2 WHERE id = $3"),
                      {mode, revision, classId});
        return applied(QStringLiteral("Plages enregistrées (%1 classe(s)).").arg(changes.size()));
    }

    QJsonObject clockIn()
    {
        // For clock-ins, the entity id is the employee, not a row of the timetable.
        const QString employee = normalId(m_entry.entityId);
        if (!sql::scalar(m_db, QStringLiteral("SELECT 1 FROM employees WHERE id = $1"), {employee}).isValid())
            refuse(QStringLiteral("Employé inconnu : %1.").arg(m_entry.entityId));
        const QString date = text(QStringLiteral("date"));
        static const QRegularExpression isoDate(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d$"));
        // The pattern demands the YYYY-MM-DD form, and QDate then rejects impossible days such as
        // a 30th of February.
        if (!isoDate.match(date).hasMatch() || !QDate::fromString(date, Qt::ISODate).isValid())
            refuse(QStringLiteral("Date invalide : %1 (attendu AAAA-MM-JJ).").arg(date));
        const QString time = text(QStringLiteral("time"));
        if (!isTime(time))
            refuse(QStringLiteral("Heure invalide : %1 (attendu HH:MM).").arg(time));
        const QString type = text(QStringLiteral("type"));
        if (type != QLatin1String("IN") && type != QLatin1String("OUT"))
            refuse(QStringLiteral("Type de pointage inconnu : « %1 » (IN ou OUT).").arg(type));
        // At most one IN and one OUT per employee and day, as the table's UNIQUE constraint also
        // requires. Checking first gives a refusal with the earlier time instead of a database
        // failure.
        const auto same = sql::selectOne(
            m_db,
            QStringLiteral("SELECT time FROM employee_clockings WHERE employee_id = $1 AND date = $2 AND type = $3"),
            {employee, date, type});
        if (same)
            refuse(type == QLatin1String("IN") ? QStringLiteral("Arrivée déjà pointée le %1 à %2.")
                                                     .arg(date, same->value(QStringLiteral("time")).toString())
                                               : QStringLiteral("Départ déjà pointé le %1 à %2.")
                                                     .arg(date, same->value(QStringLiteral("time")).toString()));
        if (type == QLatin1String("OUT")) {
            const QString arrival =
                sql::scalar(m_db,
                            QStringLiteral("SELECT time FROM employee_clockings WHERE employee_id = $1 AND date = $2 "
                                           "AND type = 'IN'"),
                            {employee, date})
                    .toString();
            if (arrival.isEmpty())
                refuse(QStringLiteral("Départ refusé : aucune arrivée pointée le %1.").arg(date));
            // A departure at the same minute as the arrival is allowed, and only a strictly
            // earlier one is refused.
            if (time < arrival)
                refuse(QStringLiteral("Départ refusé : %1 est avant l'arrivée (%2).").arg(time, arrival));
        }
        QString kind = text(QStringLiteral("employee_kind"));
        // A missing or blank employee_kind is stored as "personnel", since the column is NOT NULL.
        if (kind.isEmpty())
            kind = QStringLiteral("personnel");
        // The device and client_mutation_id are kept so that each clock-in can be traced to the
        // outbox row that made it.
        sql::exec(m_db,
                  QStringLiteral("INSERT INTO employee_clockings (employee_id, date, time, type, employee_kind, "
                                 "device_id, client_mutation_id) VALUES ($1, $2, $3, $4, $5, $6, $7)"),
                  {employee, date, time, type, kind, m_entry.deviceId, m_entry.clientMutationId});
        return applied(type == QLatin1String("IN") ? QStringLiteral("Arrivée enregistrée.")
                                                   : QStringLiteral("Départ enregistré."));
    }

    SqliteConnection& m_db;
    const Entry& m_entry;
};

bool owns(const Entry& entry)
{
    // Entries of other entity types are not handled here, and apply returns nullopt for them.
    static const QSet<QString> types = {QStringLiteral("schedule_seance"), QStringLiteral("schedule_creneau"),
                                        QStringLiteral("schedule_salle"), QStringLiteral("schedule_plage"),
                                        QStringLiteral("employee_attendance")};
    return types.contains(entry.entityType);
}

// Each row becomes an object keyed by column name, with values converted by json::fromVariant.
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

// The origin of each row: the device and its own identifier, for rows a device created.
QString withOrigin(const QString& table, const QString& kind, const QString& order)
{
    // The kind is formatted into the SQL as a literal, and only fixed kinds are passed. With the
    // LEFT JOIN, rows no device created keep null origin columns, and a row mapped by several
    // devices appears once per mapping.
    return QStringLiteral("SELECT t.*, o.device_id AS origin_device_id, o.local_id AS origin_local_id FROM %1 t "
                          "LEFT JOIN device_origins o ON o.kind = '%2' AND o.service_id = t.id ORDER BY %3")
        .arg(table, kind, order);
}

} // namespace

// Only Refused is caught. Database errors and any other exception propagate to the caller.
std::optional<QJsonObject> apply(SqliteConnection& db, const Entry& entry)
{
    if (!owns(entry))
        return std::nullopt;
    try {
        return Applier(db, entry).run();
    } catch (const Refused& refused) {
        return QJsonObject{{QStringLiteral("status"), QStringLiteral("rejected")},
                           {QStringLiteral("message"), refused.message}};
    }
}

QString schemaSql()
{
    // The device_origins primary key allows one mapping per device-local identifier, and the
    // (kind, service_id) index serves the origin join of the admin view. employee_clockings
    // enforces one IN and one OUT per employee and date.
    return QStringLiteral(R"SQL(
CREATE TABLE IF NOT EXISTS device_origins (
  device_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  local_id TEXT NOT NULL,
  service_id TEXT NOT NULL,
  client_mutation_id TEXT,
  PRIMARY KEY (device_id, kind, local_id)
);
CREATE INDEX IF NOT EXISTS idx_device_origins_service ON device_origins(kind, service_id);

CREATE TABLE IF NOT EXISTS employee_clockings (
  id INTEGER PRIMARY KEY,
  employee_id TEXT NOT NULL REFERENCES employees(id),
  date TEXT NOT NULL,
  time TEXT NOT NULL,
  type TEXT NOT NULL,
  employee_kind TEXT NOT NULL,
  device_id TEXT,
  client_mutation_id TEXT,
  UNIQUE (employee_id, date, type)
);
)SQL");
}

void registerAdminRoutes(httplib::Server& http, ServiceServer& service)
{
    using Req = const httplib::Request&;
    using Res = httplib::Response&;
    // Loopback only. The view lists lessons, periods and rooms with their origins, ordered by
    // numeric identifier, and each class's range mode.
    http.Get("/__admin/timetable", [&service](Req req, Res res) {
        if (!http::isLoopback(req))
            http::fail(403, QStringLiteral("Interface d'administration réservée à la boucle locale."));
        auto access = service.store().access();
        SqliteConnection& db = access.db();
        http::sendJson(
            res,
            QJsonObject{
                {QStringLiteral("annee_scolaire_id"), sql::setting(db, QStringLiteral("annee_scolaire_id"))},
                {QStringLiteral("seances"),
                 rowsJson(sql::select(db, withOrigin(QStringLiteral("seances"), QStringLiteral("seance"),
                                                     QStringLiteral("CAST(t.id AS INTEGER)"))))},
                {QStringLiteral("creneaux"),
                 rowsJson(sql::select(db, withOrigin(QStringLiteral("creneaux"), QStringLiteral("creneau"),
                                                     QStringLiteral("t.ordre, CAST(t.id AS INTEGER)"))))},
                {QStringLiteral("salles"),
                 rowsJson(sql::select(db, withOrigin(QStringLiteral("salles"), QStringLiteral("salle"),
                                                     QStringLiteral("CAST(t.id AS INTEGER)"))))},
                {QStringLiteral("plages"),
                 rowsJson(sql::select(db, QStringLiteral("SELECT id AS classe_id, name AS classe, mode, revision_id "
                                                         "FROM classes ORDER BY CAST(id AS INTEGER)")))},
            });
    });
    http.Get("/__admin/clockings", [&service](Req req, Res res) {
        if (!http::isLoopback(req))
            http::fail(403, QStringLiteral("Interface d'administration réservée à la boucle locale."));
        // The optional device_id filter is passed as a bound parameter, not formatted into the
        // query.
        QString query = QStringLiteral("SELECT * FROM employee_clockings");
        QVariantList values;
        if (req.has_param("device_id")) {
            query += QStringLiteral(" WHERE device_id = $1");
            values << http::param(req, "device_id");
        }
        query += QStringLiteral(" ORDER BY id");
        auto access = service.store().access();
        const QJsonArray list = rowsJson(sql::select(access.db(), query, values));
        http::sendJson(res, QJsonObject{{QStringLiteral("count"), list.size()}, {QStringLiteral("clockings"), list}});
    });
}

} // namespace timetableactions
