// Switches for the end-to-end tests, answered only on loopback (documented in README.md).
#include "Http.h"
#include "Json.h"
#include "Routes.h"
#include "ServiceServer.h"
#include "Text.h"

#include <QJsonArray>

namespace {

using Handler = std::function<void(ServiceServer&, const httplib::Request&, httplib::Response&)>;

// Turns each row into a JSON object, converting each column with json::fromVariant.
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

// device_id is read from the JSON body and trimmed.
QString requiredDevice(const httplib::Request& req)
{
    const QJsonObject body = http::objectBody(req);
    return http::textField(body, QStringLiteral("device_id"), QStringLiteral("device_id")).trimmed();
}

// The upsert creates a devices row for a device never seen before and sets first_seen_at to now.
// An existing row keeps its first_seen_at. Restoring sets revoked to 0 and clears revoked_at to
// NULL.
void revoke(ServiceServer& service, const httplib::Request& req, httplib::Response& res, bool revoked)
{
    const QString device = requiredDevice(req);
    auto access = service.store().access();
    sql::exec(
        access.db(),
        QStringLiteral("INSERT INTO devices (id, revoked, revoked_at, first_seen_at) VALUES ($1, $2, $3, $4) "
                       "ON CONFLICT(id) DO UPDATE SET revoked = excluded.revoked, revoked_at = excluded.revoked_at"),
        {device, revoked ? 1 : 0, revoked ? QVariant(text::nowSql()) : QVariant(), text::nowSql()});
    http::sendJson(res, QJsonObject{{QStringLiteral("success"), true},
                                    {QStringLiteral("device_id"), device},
                                    {QStringLiteral("revoked"), revoked}});
}

// Builds one injected fault from the body and refuses bad values with 422. status 0 means no
// status override, and method may be left out.
void addFault(ServiceServer& service, const httplib::Request& req, httplib::Response& res)
{
    const QJsonObject body = http::objectBody(req);
    Fault fault;
    fault.path = http::textField(body, QStringLiteral("path"), QStringLiteral("path")).toStdString();
    if (fault.path.empty() || fault.path.front() != '/')
        http::fail(422, QStringLiteral("Le chemin doit commencer par « / » (par exemple /api/v1/desktop/sync/push)."));
    fault.method =
        http::textField(body, QStringLiteral("method"), QStringLiteral("method"), false).toUpper().toStdString();
    fault.status = body.value(QStringLiteral("status")).toInt(0);
    if (fault.status != 0 && (fault.status < 100 || fault.status > 599))
        http::fail(422, QStringLiteral("Statut HTTP invalide : %1.").arg(fault.status));
    const QJsonValue answer = body.value(QStringLiteral("body"));
    if (answer.isString())
        fault.body = answer.toString().toStdString();
    else if (answer.isObject())
        fault.body = json::bytes(answer.toObject());
    else if (answer.isArray())
        fault.body = json::bytes(answer.toArray());
    // An explicit content_type wins. Otherwise a string body that does not parse as JSON is sent
    // as plain text: "Service indisponible" gets text/plain, while the string "{\"a\":1}" keeps
    // the default type.
    if (body.contains(QStringLiteral("content_type")))
        fault.contentType = body.value(QStringLiteral("content_type")).toString().toStdString();
    else if (answer.isString() && !json::parse(fault.body))
        fault.contentType = "text/plain; charset=utf-8";
    fault.delayMs = body.value(QStringLiteral("delay_ms")).toInt(0);
    // The delay may range from 0 to 600000 ms, which is ten minutes.
    if (fault.delayMs < 0 || fault.delayMs > 600000)
        http::fail(422, QStringLiteral("delay_ms doit être compris entre 0 et 600000."));
    fault.drop = body.value(QStringLiteral("drop")).toBool(false);
    // An absent times reads as -1, which the refusal text describes as lasting until reset. An
    // explicit 0 is refused.
    fault.remaining = body.value(QStringLiteral("times")).toInt(-1);
    if (fault.remaining == 0)
        http::fail(422, QStringLiteral("times doit être positif, ou absent pour durer jusqu'à la remise à zéro."));
    // A fault must do something: override the status, delay the answer or drop the connection.
    if (fault.status == 0 && fault.delayMs == 0 && !fault.drop)
        http::fail(422, QStringLiteral("Précisez status, delay_ms ou drop."));
    service.faults().add(fault);
    http::sendJson(res, QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("fault"), fault.toJson()}});
}

// Lists recorded mutations, optionally filtered by device and by client mutation id, in insertion
// order.
void mutations(ServiceServer& service, const httplib::Request& req, httplib::Response& res)
{
    QString query =
        QStringLiteral("SELECT client_mutation_id, device_id, user_id, local_id, entity_type, entity_id, action, "
                       "payload, client_created_at, received_at, outcome, result FROM mutations WHERE 1 = 1");
    QVariantList values;
    if (req.has_param("device_id")) {
        values << http::param(req, "device_id");
        // Each placeholder number is the count of values bound so far. With only
        // client_mutation_id given, its filter becomes $1. The WHERE 1 = 1 start lets every filter
        // begin with AND.
        query += QStringLiteral(" AND device_id = $%1").arg(values.size());
    }
    if (req.has_param("client_mutation_id")) {
        values << http::param(req, "client_mutation_id");
        query += QStringLiteral(" AND client_mutation_id = $%1").arg(values.size());
    }
    query += QStringLiteral(" ORDER BY rowid");
    auto access = service.store().access();
    QJsonArray list = rowsJson(sql::select(access.db(), query, values));
    // result is stored as JSON text and parsed back into an object here. Text that is unparsable
    // or not an object becomes {}.
    for (qsizetype i = 0; i < list.size(); ++i) {
        QJsonObject object = list.at(i).toObject();
        object.insert(QStringLiteral("result"),
                      json::parse(object.value(QStringLiteral("result")).toString().toStdString())
                          .value_or(QJsonDocument())
                          .object());
        list.replace(i, object);
    }
    http::sendJson(res, QJsonObject{{QStringLiteral("count"), list.size()}, {QStringLiteral("mutations"), list}});
}

// Lists a whole table, or only one device's rows when device_id is given, in id order. The count
// is returned next to the list.
void listByDevice(ServiceServer& service, const httplib::Request& req, httplib::Response& res, const QString& table,
                  const QString& member)
{
    QString query = QStringLiteral("SELECT * FROM %1").arg(table);
    QVariantList values;
    if (req.has_param("device_id")) {
        query += QStringLiteral(" WHERE device_id = $1");
        values << http::param(req, "device_id");
    }
    query += QStringLiteral(" ORDER BY id");
    auto access = service.store().access();
    const QJsonArray list = rowsJson(sql::select(access.db(), query, values));
    http::sendJson(res, QJsonObject{{QStringLiteral("count"), list.size()}, {member, list}});
}

void student(ServiceServer& service, const httplib::Request& req, httplib::Response& res)
{
    // The single path segment captured by the route's pattern.
    const QString id = QString::fromStdString(req.matches[1]);
    auto access = service.store().access();
    SqliteConnection& db = access.db();
    // The LEFT JOIN still finds a pupil that has no balance row.
    const auto row = sql::selectOne(db,
                                    QStringLiteral("SELECT s.*, b.balance FROM students s LEFT JOIN balances b "
                                                   "ON b.student_id = s.id WHERE s.id = $1"),
                                    {id});
    if (!row)
        http::fail(404, QStringLiteral("Élève inconnu : %1.").arg(id));
    // The one-row conversion reuses rowsJson and takes its only element.
    QJsonObject object = rowsJson({*row}).first().toObject();
    object.insert(QStringLiteral("deadlines"),
                  rowsJson(sql::select(
                      db, QStringLiteral("SELECT * FROM deadlines WHERE student_id = $1 ORDER BY ordre"), {id})));
    object.insert(
        QStringLiteral("payments"),
        rowsJson(sql::select(db, QStringLiteral("SELECT * FROM payments WHERE student_id = $1 ORDER BY id"), {id})));
    http::sendJson(res, QJsonObject{{QStringLiteral("student"), object}});
}

// The table names are fixed literals, so splicing them into COUNT(*) binds nothing from the
// request.
void summary(ServiceServer& service, const httplib::Request&, httplib::Response& res)
{
    auto access = service.store().access();
    SqliteConnection& db = access.db();
    QJsonObject counts;
    for (const char* table :
         {"classes", "students",       "balances", "employees", "users",         "tokens",   "devices",   "attendances",
          "seances", "creneaux",       "salles",   "matieres",  "enseignants",   "events",   "deadlines", "supplies",
          "niveaux", "school_records", "seating",  "payments",  "receipt_books", "mutations"})
        counts.insert(
            QLatin1String(table),
            sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toLongLong());
    // In SQLite a comparison gives 0 or 1, so these SUMs count rows. Balances of -500, 0 and 200
    // give total -300 and one each of debtors, settled and overpaid. With no rows, only total is
    // made 0 by COALESCE.
    const auto money = sql::selectOne(
        db, QStringLiteral(
                "SELECT COALESCE(SUM(balance), 0) AS total, SUM(balance < 0) AS debtors, SUM(balance = 0) AS settled, "
                "SUM(balance > 0) AS overpaid FROM balances"));
    http::sendJson(
        res, QJsonObject{
                 {QStringLiteral("counts"), counts},
                 {QStringLiteral("balances"), rowsJson({*money}).first()},
                 {QStringLiteral("revoked_devices"),
                  rowsJson(sql::select(db, QStringLiteral("SELECT id FROM devices WHERE revoked = 1 ORDER BY id")))},
                 {QStringLiteral("school_year"), sql::setting(db, QStringLiteral("school_year"))},
                 {QStringLiteral("annee_scolaire_id"), sql::setting(db, QStringLiteral("annee_scolaire_id"))},
                 {QStringLiteral("today"), service.options().today.toString(Qt::ISODate)},
                 {QStringLiteral("scale"), sql::setting(db, QStringLiteral("scale")).toInt()},
             });
}

// Matches the login against the e-mail only, ignoring case. Unlike byLogin, telephone numbers are
// not tried. No row changed gives 404.
void reactivate(ServiceServer& service, const httplib::Request& req, httplib::Response& res)
{
    const QJsonObject body = http::objectBody(req);
    const QString login = http::textField(body, QStringLiteral("login"), QStringLiteral("login")).trimmed();
    auto access = service.store().access();
    const qint64 changed =
        sql::exec(access.db(), QStringLiteral("UPDATE users SET active = 1 WHERE lower(email) = lower($1)"), {login})
            .rowsAffected;
    if (changed == 0)
        http::fail(404, QStringLiteral("Compte inconnu : %1.").arg(login));
    http::sendJson(res, QJsonObject{{QStringLiteral("success"), true}});
}

// Without the public key the answer is 503. Without a current offer, version is null and only
// public_key is added alongside it.
QJsonObject releaseJson(ServiceServer& service)
{
    auto key = service.releases().publicKey();
    if (!key)
        http::fail(503, QStringLiteral("Clé des mises à jour indisponible : %1").arg(key.error()));
    QJsonObject object{{QStringLiteral("public_key"), *key}};
    const auto offer = service.releases().current();
    if (!offer) {
        object.insert(QStringLiteral("version"), QJsonValue::Null);
        return object;
    }
    object.insert(QStringLiteral("version"), offer->version);
    if (offer->notes)
        object.insert(QStringLiteral("notes"), *offer->notes);
    object.insert(QStringLiteral("signer"), offer->signer);
    object.insert(QStringLiteral("chunked"), offer->chunked);
    object.insert(QStringLiteral("pub_date"), offer->pubDate);
    // The package is named by its path under /telecharger/paquets/, not by a full URL.
    object.insert(QStringLiteral("package"), QStringLiteral("/telecharger/paquets/") + offer->packageName);
    return object;
}

// A null version withdraws the offer. Otherwise the version is checked, and notes must be text or
// absent.
void setRelease(ServiceServer& service, const httplib::Request& req, httplib::Response& res)
{
    const QJsonObject body = http::objectBody(req);
    const QJsonValue version = body.value(QStringLiteral("version"));
    if (version.isNull()) {
        service.releases().withdraw();
        return http::sendJson(res, releaseJson(service));
    }
    if (!version.isString())
        http::fail(422, QStringLiteral("Le champ « version » doit être un texte, ou null pour retirer l'offre."));
    const auto checked = checkReleaseVersion(version.toString());
    if (!checked)
        http::fail(422, checked.error());
    std::optional<QString> notes;
    const QJsonValue notesValue = body.value(QStringLiteral("notes"));
    if (notesValue.isString())
        notes = notesValue.toString();
    else if (!notesValue.isUndefined() && !notesValue.isNull())
        http::fail(422, QStringLiteral("Le champ « notes » doit être un texte."));
    const QJsonValue signerValue = body.value(QStringLiteral("signer"));
    // An absent or null signer means "demo". A non-string signer becomes empty text, which the
    // signers() check then refuses.
    const QString signer = signerValue.isUndefined() || signerValue.isNull() ? QStringLiteral("demo")
                           : signerValue.isString()                          ? signerValue.toString()
                                                                             : QString();
    if (!Releases::signers().contains(signer))
        http::fail(422, QStringLiteral("Le champ « signer » vaut « demo » ou « autre »."));
    // An absent chunked reads as false, and any non-boolean value is refused.
    const QJsonValue chunked = body.value(QStringLiteral("chunked"));
    if (!chunked.isUndefined() && !chunked.isBool())
        http::fail(422, QStringLiteral("Le champ « chunked » doit être vrai ou faux."));
    const auto offered = service.releases().offer(*checked, notes, signer, chunked.toBool(false));
    if (!offered)
        http::fail(503, QStringLiteral("Mise à jour impossible à préparer : %1").arg(offered.error()));
    http::sendJson(res, releaseJson(service));
}

} // namespace

// Every route goes through admin, which checks for a loopback peer before running the handler.
// service is captured by reference in each route, so it must outlive server.
void registerAdminRoutes(httplib::Server& server, ServiceServer& service)
{
    auto admin = [&service](Handler handler) {
        return [&service, handler](const httplib::Request& req, httplib::Response& res) {
            if (!http::isLoopback(req))
                http::fail(403, QStringLiteral("Interface d'administration réservée à la boucle locale."));
            handler(service, req, res);
        };
    };
    using Req = const httplib::Request&;
    using Res = httplib::Response&;
    server.Get("/__admin/health", admin([](ServiceServer&, Req, Res res) {
                   http::sendJson(res, QJsonObject{{QStringLiteral("ok"), true}});
               }));
    // Revoke and restore share one upsert and differ only in the flag.
    server.Post("/__admin/revoke", admin([](ServiceServer& s, Req req, Res res) { revoke(s, req, res, true); }));
    server.Post("/__admin/restore", admin([](ServiceServer& s, Req req, Res res) { revoke(s, req, res, false); }));
    server.Get("/__admin/devices", admin([](ServiceServer& s, Req req, Res res) {
                   auto access = s.store().access();
                   const QJsonArray list =
                       rowsJson(sql::select(access.db(), QStringLiteral("SELECT * FROM devices ORDER BY rowid")));
                   http::sendJson(res, QJsonObject{{QStringLiteral("devices"), list}});
               }));
    server.Post("/__admin/fault", admin(addFault));
    server.Post("/__admin/reset-faults", admin([](ServiceServer& s, Req, Res res) {
                    s.faults().clear();
                    http::sendJson(res, QJsonObject{{QStringLiteral("success"), true}});
                }));
    server.Get("/__admin/faults", admin([](ServiceServer& s, Req, Res res) {
                   http::sendJson(res, QJsonObject{{QStringLiteral("faults"), s.faults().list()}});
               }));
    server.Get("/__admin/mutations", admin(mutations));
    server.Get("/__admin/receipt-books", admin([](ServiceServer& s, Req req, Res res) {
                   listByDevice(s, req, res, QStringLiteral("receipt_books"), QStringLiteral("receipt_books"));
               }));
    server.Get("/__admin/payments", admin([](ServiceServer& s, Req req, Res res) {
                   listByDevice(s, req, res, QStringLiteral("payments"), QStringLiteral("payments"));
               }));
    server.Get("/__admin/cash-movements", admin([](ServiceServer& s, Req req, Res res) {
                   listByDevice(s, req, res, QStringLiteral("cash_movements"), QStringLiteral("cash_movements"));
               }));
    server.Get("/__admin/cash-closures", admin([](ServiceServer& s, Req req, Res res) {
                   listByDevice(s, req, res, QStringLiteral("cash_closures"), QStringLiteral("cash_closures"));
               }));
    // The pattern captures one path segment, which student reads as the pupil id.
    server.Get(R"(/__admin/students/([^/]+))", admin(student));
    server.Get("/__admin/state-summary", admin(summary));
    server.Post("/__admin/reactivate", admin(reactivate));
    server.Get("/__admin/release", admin([](ServiceServer& s, Req, Res res) { http::sendJson(res, releaseJson(s)); }));
    server.Post("/__admin/release", admin(setRelease));
    server.Delete("/__admin/release", admin([](ServiceServer& s, Req, Res res) {
                      s.releases().withdraw();
                      http::sendJson(res, releaseJson(s));
                  }));
}
