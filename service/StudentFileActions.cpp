/*
 * Serves the director's class confirmation for newly registered pupils, a pupil's 360 context
 * graph, payload checks for client actions, and a loopback-only listing. Each handler holds the
 * store lock for the whole request, authenticates, and calls ensureSeeded, which fills
 * registrations_to_confirm and class_capacities from existing students the first time. Failures
 * leave through http::fail or DbFailure exceptions, so a handler stops at the first failed check.
 * The tables from schemaSql must exist before any handler runs. refusalOf only inspects a payload
 * and never touches the database.
 */
#include "StudentFileActions.h"

#include "Accounts.h"

#include "Http.h"
#include "Json.h"
#include "ServiceServer.h"
#include "ServiceStore.h"

#include <QDate>
#include <QJsonArray>
#include <QRegularExpression>

#include <httplib.h>

namespace studentfileactions {

namespace {
using Req = const httplib::Request&;
using Res = httplib::Response&;

// Success envelope shared by pending, available and confirm. context360 and the admin route build
// their own.
QJsonObject ok(const QJsonValue& data)
{
    return QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("data"), data}};
}


// A dozen registered pupils awaiting their class, the first numbered 1. In the first one's level,
// the first class is full and the second has no seat limit; every other class has 60 seats.
void ensureSeeded(SqliteConnection& db)
{
    // Seeding happens once. As soon as any registration row exists it does nothing, even if every
    // registration has since been confirmed.
    if (sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM registrations_to_confirm")).toLongLong() > 0)
        return;
    const QList<DbRow> pupils = sql::select(
        db, QStringLiteral("SELECT id, class_id FROM students WHERE class_id IS NOT NULL "
                           "ORDER BY CAST(id AS INTEGER) LIMIT 12"));
    // With no such pupil nothing is written, so the next request tries to seed again.
    if (pupils.isEmpty())
        return;
    sql::transaction(db, [&] {
        // Registrations are numbered 1..n in pupil order. The proposed class of each is the
        // pupil's current class.
        qint64 next = 1;
        for (const DbRow& pupil : pupils)
            sql::exec(db,
                      QStringLiteral("INSERT INTO registrations_to_confirm (id, student_id, proposed_class_id) "
                                     "VALUES ($1, $2, $3)"),
                      {next++, pupil.value(QStringLiteral("id")), pupil.value(QStringLiteral("class_id"))});
        // Only the first pupil's level gets the special capacities below.
        const QVariant level = sql::scalar(db, QStringLiteral("SELECT niveau_id FROM classes WHERE id = $1"),
                                           {pupils.first().value(QStringLiteral("class_id"))});
        const QList<DbRow> sameLevel = sql::select(
            db, QStringLiteral("SELECT id FROM classes WHERE niveau_id = $1 ORDER BY CAST(id AS INTEGER)"), {level});
        const QList<DbRow> all = sql::select(db, QStringLiteral("SELECT id FROM classes"));
        for (const DbRow& cls : all) {
            const QString id = cls.value(QStringLiteral("id")).toString();
            // Worked case: if that level has classes 3 (with 8 pupils) and 5, class 3 gets
            // capacity 8, which makes it full. Class 5 gets no row, so its capacity reads as null
            // (no limit). Every other class gets 60.
            QVariant seats = 60;
            if (sameLevel.size() > 0 && id == sameLevel.at(0).value(QStringLiteral("id")).toString())
                seats = sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM students WHERE class_id = $1"), {id});
            else if (sameLevel.size() > 1 && id == sameLevel.at(1).value(QStringLiteral("id")).toString())
                continue;
            // INSERT OR REPLACE overwrites any capacity already stored for the class.
            sql::exec(db, QStringLiteral("INSERT OR REPLACE INTO class_capacities (class_id, capacite) VALUES ($1, $2)"),
                      {id, seats});
        }
    });
}

// The route capture is a string, so the id is compared as text. The join adds the proposed class's
// level. A registration whose proposed class no longer exists is not found.
std::optional<DbRow> registration(SqliteConnection& db, const QString& id)
{
    return sql::selectOne(
        db,
        QStringLiteral("SELECT r.id, r.student_id, r.proposed_class_id, r.confirmed_class_id, c.niveau_id "
                       "FROM registrations_to_confirm r JOIN classes c ON c.id = r.proposed_class_id "
                       "WHERE CAST(r.id AS TEXT) = $1"),
        {id});
}

qint64 headcount(SqliteConnection& db, const QString& classId)
{
    return sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM students WHERE class_id = $1"), {classId}).toLongLong();
}

// effectif is counted live from students. A null capacite becomes JSON null, which means no seat
// limit.
QJsonObject classJson(SqliteConnection& db, const DbRow& cls)
{
    const QString id = cls.value(QStringLiteral("id")).toString();
    const QVariant seats = cls.value(QStringLiteral("capacite"));
    return QJsonObject{{QStringLiteral("id"), id.toLongLong()},
                       {QStringLiteral("nom"), cls.value(QStringLiteral("name")).toString()},
                       {QStringLiteral("effectif"), headcount(db, id)},
                       {QStringLiteral("capacite"), seats.isNull() ? QJsonValue() : QJsonValue(seats.toLongLong())}};
}

// Raises 403 unless accounts::directs accepts the authenticated user.
void requireDirection(ServiceServer& service, SqliteConnection& db, Req req)
{
    const Session session = service.authenticate(db, req);
    if (!accounts::directs(db, session.userId))
        http::fail(403, QStringLiteral("Accès réservé à la direction."));
}

// Lists only registrations without a confirmed class, ordered by registration id.
void pending(ServiceServer& service, Req req, Res res)
{
    auto access = service.store().access();
    SqliteConnection& db = access.db();
    requireDirection(service, db, req);
    ensureSeeded(db);
    QJsonArray list;
    for (const DbRow& row : sql::select(
             db, QStringLiteral("SELECT r.id, s.id AS student_id, s.first_name, s.last_name, c.id AS class_id, c.name "
                                "FROM registrations_to_confirm r JOIN students s ON s.id = r.student_id "
                                "JOIN classes c ON c.id = r.proposed_class_id "
                                "WHERE r.confirmed_class_id IS NULL ORDER BY r.id")))
        list.append(QJsonObject{
            {QStringLiteral("id"), row.value(QStringLiteral("id")).toLongLong()},
            {QStringLiteral("eleve"), QJsonObject{{QStringLiteral("id"), row.value(QStringLiteral("student_id")).toString()},
                                                  {QStringLiteral("prenom"), row.value(QStringLiteral("first_name")).toString()},
                                                  {QStringLiteral("nom"), row.value(QStringLiteral("last_name")).toString()}}},
            {QStringLiteral("classe"), QJsonObject{{QStringLiteral("id"), row.value(QStringLiteral("class_id")).toString()},
                                                   {QStringLiteral("nom"), row.value(QStringLiteral("name")).toString()}}}});
    http::sendJson(res, ok(list));
}

void available(ServiceServer& service, Req req, Res res)
{
    auto access = service.store().access();
    SqliteConnection& db = access.db();
    requireDirection(service, db, req);
    ensureSeeded(db);
    // The first capture of the route pattern is the registration id.
    const QString id = QString::fromStdString(req.matches[1]);
    const auto reg = registration(db, id);
    if (!reg)
        http::fail(404, QStringLiteral("Inscription inconnue : %1.").arg(id));
    QJsonArray list;
    // Offers every class of the proposed class's level, sorted by name. The LEFT JOIN keeps
    // classes that have no capacity row.
    for (const DbRow& cls : sql::select(
             db, QStringLiteral("SELECT c.id, c.name, k.capacite FROM classes c "
                                "LEFT JOIN class_capacities k ON k.class_id = c.id "
                                "WHERE c.niveau_id = $1 ORDER BY c.name"),
             {reg->value(QStringLiteral("niveau_id"))}))
        list.append(classJson(db, cls));
    http::sendJson(res, ok(list));
}

void confirm(ServiceServer& service, Req req, Res res)
{
    auto access = service.store().access();
    SqliteConnection& db = access.db();
    requireDirection(service, db, req);
    ensureSeeded(db);
    const QString id = QString::fromStdString(req.matches[1]);
    const QJsonObject body = http::objectBody(req);
    const auto reg = registration(db, id);
    if (!reg)
        http::fail(404, QStringLiteral("Inscription inconnue : %1.").arg(id));
    // The class id must be a whole number above zero; anything else gives a 422.
    const auto chosen = json::wholeNumber(body.value(QStringLiteral("classe_id")));
    if (!chosen || *chosen <= 0)
        http::fail(422, QStringLiteral("Classe manquante : « classe_id » (nombre) est attendu."));
    const QString classId = QString::number(*chosen);
    const auto cls = sql::selectOne(db,
                                    QStringLiteral("SELECT c.id, c.name, c.niveau_id, k.capacite FROM classes c "
                                                   "LEFT JOIN class_capacities k ON k.class_id = c.id WHERE c.id = $1"),
                                    {classId});
    if (!cls)
        http::fail(422, QStringLiteral("Classe inconnue : %1.").arg(classId));
    // A pupil can only move to a class of the same level as the proposed one.
    if (cls->value(QStringLiteral("niveau_id")) != reg->value(QStringLiteral("niveau_id")))
        http::fail(422, QStringLiteral("La classe %1 n'est pas du niveau de l'inscription.")
                            .arg(cls->value(QStringLiteral("name")).toString()));
    // Confirming again is idempotent. If class 4 is already confirmed, a request for 4 answers
    // with unchanged true and writes nothing, while a request for 7 gets 409.
    const QString confirmed = reg->value(QStringLiteral("confirmed_class_id")).toString();
    if (!confirmed.isEmpty()) {
        if (confirmed == classId) {
            http::sendJson(res, ok(QJsonObject{{QStringLiteral("id"), id.toLongLong()},
                                               {QStringLiteral("classe_id"), *chosen},
                                               {QStringLiteral("unchanged"), true}}));
            return;
        }
        http::fail(409, QStringLiteral("Classe déjà confirmée pour cette inscription."));
    }
    const QString studentId = reg->value(QStringLiteral("student_id")).toString();
    const QVariant seats = cls->value(QStringLiteral("capacite"));
    // A pupil who already sits in the chosen class does not take a new seat, so the full-class
    // check is skipped. With capacity 8 and a headcount of 8, such a pupil is accepted and anyone
    // else gets 422.
    const bool alreadyIn =
        sql::scalar(db, QStringLiteral("SELECT class_id FROM students WHERE id = $1"), {studentId}).toString() == classId;
    if (!seats.isNull() && !alreadyIn && headcount(db, classId) >= seats.toLongLong())
        http::fail(422, QStringLiteral("Classe complète : %1 (%2 places).")
                            .arg(cls->value(QStringLiteral("name")).toString())
                            .arg(seats.toLongLong()));
    // Both updates commit or roll back together. The new revision gives the student row a higher
    // revision_id than any earlier change.
    sql::transaction(db, [&] {
        sql::exec(db, QStringLiteral("UPDATE registrations_to_confirm SET confirmed_class_id = $1 WHERE id = $2"),
                  {classId, reg->value(QStringLiteral("id"))});
        sql::exec(db, QStringLiteral("UPDATE students SET class_id = $1, revision_id = $2 WHERE id = $3"),
                  {classId, sql::nextRevision(db), studentId});
    });
    http::sendJson(res, ok(QJsonObject{{QStringLiteral("id"), id.toLongLong()}, {QStringLiteral("classe_id"), *chosen}}));
}

void context360(ServiceServer& service, Req req, Res res)
{
    auto access = service.store().access();
    SqliteConnection& db = access.db();
    service.authenticate(db, req);
    // The two captures are the context type and the entity id. Only "student" is accepted.
    const QString type = QString::fromStdString(req.matches[1]);
    const QString id = QString::fromStdString(req.matches[2]);
    if (type != QLatin1String("student"))
        http::fail(422, QStringLiteral("Type de contexte inconnu : %1.").arg(type));
    const auto pupil = sql::selectOne(
        db, QStringLiteral("SELECT s.id, s.first_name, s.last_name, s.telephone_parent, s.class_id, c.name AS class_name "
                           "FROM students s LEFT JOIN classes c ON c.id = s.class_id WHERE s.id = $1"),
        {id});
    if (!pupil)
        http::fail(404, QStringLiteral("Élève inconnu : %1.").arg(id));
    // Reads a column as a string, so a NULL column comes out empty.
    const auto text = [&pupil](const char* name) { return pupil->value(QLatin1StringView(name)).toString(); };
    QJsonArray neighbors;
    // A parent node is always added, even when the parent phone is empty.
    neighbors.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("parent-") + id},
                                 {QStringLiteral("type"), QStringLiteral("parent")},
                                 {QStringLiteral("label"), QStringLiteral("M./Mme ") + text("last_name")},
                                 {QStringLiteral("metadata"), QJsonObject{{QStringLiteral("phone"), text("telephone_parent")}}}});
    // A pupil without a class gets neither a class node nor teacher nodes.
    if (!text("class_id").isEmpty()) {
        neighbors.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("class-") + text("class_id")},
                                     {QStringLiteral("type"), QStringLiteral("class")},
                                     {QStringLiteral("label"), text("class_name")},
                                     {QStringLiteral("metadata"), QJsonObject{}}});
        // DISTINCT lists each teacher once, even when they have several sessions with the class.
        for (const DbRow& teacher : sql::select(
                 db, QStringLiteral("SELECT DISTINCT e.id, e.prenom, e.nom FROM seances s "
                                    "JOIN enseignants e ON e.id = s.enseignant_id WHERE s.class_id = $1 ORDER BY e.nom"),
                 {text("class_id")}))
            neighbors.append(QJsonObject{
                {QStringLiteral("id"), QStringLiteral("teacher-") + teacher.value(QStringLiteral("id")).toString()},
                {QStringLiteral("type"), QStringLiteral("teacher")},
                {QStringLiteral("label"), (teacher.value(QStringLiteral("prenom")).toString() + QLatin1Char(' ') +
                                           teacher.value(QStringLiteral("nom")).toString())
                                              .trimmed()},
                {QStringLiteral("metadata"), QJsonObject{}}});
    }
    // Takes the three most recent payments. Payments with the same paid_at are ordered by id,
    // newest first.
    for (const DbRow& receipt : sql::select(
             db, QStringLiteral("SELECT id, receipt_number, amount FROM payments WHERE student_id = $1 "
                                "ORDER BY paid_at DESC, id DESC LIMIT 3"),
             {id})) {
        const QString number = receipt.value(QStringLiteral("receipt_number")).toString();
        neighbors.append(QJsonObject{
            {QStringLiteral("id"), QStringLiteral("receipt-") + receipt.value(QStringLiteral("id")).toString()},
            {QStringLiteral("type"), QStringLiteral("receipt")},
            {QStringLiteral("label"), QStringLiteral("Reçu #%1 — %2 FCFA")
                                          .arg(number.isEmpty() ? QStringLiteral("—") : number)
                                          .arg(receipt.value(QStringLiteral("amount")).toLongLong())},
            {QStringLiteral("metadata"), QJsonObject{}}});
    }
    // The centre node's label is the last name, then the first name.
    http::sendJson(res, QJsonObject{{QStringLiteral("success"), true},
                                    {QStringLiteral("center"),
                                     QJsonObject{{QStringLiteral("id"), id},
                                                 {QStringLiteral("type"), QStringLiteral("student")},
                                                 {QStringLiteral("label"), text("last_name") + QLatin1Char(' ') +
                                                                               text("first_name")}}},
                                    {QStringLiteral("neighbors"), neighbors}});
}
} // namespace

// IF NOT EXISTS lets the script run on every start without touching existing rows.
QString schemaSql()
{
    return QStringLiteral(R"SQL(
CREATE TABLE IF NOT EXISTS registrations_to_confirm (
  id INTEGER PRIMARY KEY,
  student_id TEXT NOT NULL REFERENCES students(id),
  proposed_class_id TEXT NOT NULL REFERENCES classes(id),
  confirmed_class_id TEXT REFERENCES classes(id)
);
CREATE TABLE IF NOT EXISTS class_capacities (
  class_id TEXT PRIMARY KEY REFERENCES classes(id),
  capacite INTEGER NOT NULL
);
)SQL");
}

// Returns the refusal message, or nullopt when the payload is accepted. Any action other than the
// two below is always accepted.
std::optional<QString> refusalOf(const QString& action, const QJsonObject& payload)
{
    const auto text = [&payload](const char* name) { return payload.value(QLatin1StringView(name)).toString().trimmed(); };
    if (action == QLatin1String("CREATE_STUDENT")) {
        // Status AFF requires a non-blank DESPS registration number. Fields are trimmed before the
        // check.
        if (text("statut_eleve") == QLatin1String("AFF") && text("matricule_desps").isEmpty())
            return QStringLiteral("Matricule DESPS obligatoire pour un élève affecté.");
        const QJsonValue birth = payload.value(QStringLiteral("date_naissance"));
        // An absent or null birth date is accepted. Any other value must be a valid ISO date:
        // "2012-02-30" is refused, and a non-string value is shown as "?".
        if (!birth.isUndefined() && !birth.isNull() &&
            !QDate::fromString(birth.toString(), Qt::ISODate).isValid())
            return QStringLiteral("Date de naissance invalide : %1 (attendu AAAA-MM-JJ).")
                .arg(birth.isString() ? birth.toString() : QStringLiteral("?"));
    } else if (action == QLatin1String("UPDATE_CONTACT")) {
        // Built once and reused. Only digits, spaces, dots and hyphens are allowed, with an
        // optional leading '+'.
        static const QRegularExpression shape(QStringLiteral("^\\+?[0-9 .\\-]+$"));
        const QString phone = text("new_phone");
        qsizetype digits = 0;
        for (const QChar c : phone)
            digits += c.isDigit() ? 1 : 0;
        // The count is of digits only: "+225 07 12 34" has 9 and passes, while "12-34-56" has 6
        // and is refused.
        if (!shape.match(phone).hasMatch() || digits < 8)
            return QStringLiteral("Numéro de téléphone invalide : au moins 8 chiffres sont attendus.");
    }
    return std::nullopt;
}

void registerRoutes(httplib::Server& http, ServiceServer& service)
{
    http.Get("/api/v1/director/inscriptions-a-confirmer", [&service](Req req, Res res) { pending(service, req, res); });
    http.Get(R"(/api/v1/director/inscriptions-a-confirmer/([^/]+)/classes-disponibles)",
             [&service](Req req, Res res) { available(service, req, res); });
    http.Post(R"(/api/v1/director/inscriptions-a-confirmer/([^/]+)/confirmer)",
              [&service](Req req, Res res) { confirm(service, req, res); });
    http.Get(R"(/api/v1/graph/context-360/([^/]+)/([^/]+))", [&service](Req req, Res res) { context360(service, req, res); });
    // Loopback callers only, with no session check. The listing includes confirmed registrations
    // and each pupil's current class, so the result of a confirmation can be checked.
    http.Get("/__admin/registrations-to-confirm", [&service](Req req, Res res) {
        if (!http::isLoopback(req))
            http::fail(403, QStringLiteral("Interface d'administration réservée à la boucle locale."));
        auto access = service.store().access();
        SqliteConnection& db = access.db();
        ensureSeeded(db);
        QJsonArray list;
        for (const DbRow& row : sql::select(
                 db, QStringLiteral("SELECT r.id, r.student_id, r.proposed_class_id, r.confirmed_class_id, s.class_id "
                                    "FROM registrations_to_confirm r JOIN students s ON s.id = r.student_id ORDER BY r.id")))
            list.append(QJsonObject{{QStringLiteral("id"), row.value(QStringLiteral("id")).toLongLong()},
                                    {QStringLiteral("student_id"), row.value(QStringLiteral("student_id")).toString()},
                                    {QStringLiteral("proposed_class_id"), row.value(QStringLiteral("proposed_class_id")).toString()},
                                    {QStringLiteral("confirmed_class_id"),
                                     json::fromVariant(row.value(QStringLiteral("confirmed_class_id")))},
                                    {QStringLiteral("class_id"), json::fromVariant(row.value(QStringLiteral("class_id")))}});
        http::sendJson(res, QJsonObject{{QStringLiteral("count"), list.size()}, {QStringLiteral("registrations"), list}});
    });
}

} // namespace studentfileactions
