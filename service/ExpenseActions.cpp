/*
 * Serves three routes over the depenses table: the accounts office's list with the count of
 * submitted claims and the month's total, the approval of one submitted claim, and a loopback-only
 * dump of every row. Each handler opens store access first and does all its reads and writes
 * through that access's connection. The two /api/v1 routes first resolve the caller through
 * signedIn and then apply their own permission rule. Refusals go through http::fail with a status
 * and a French message.
 */
#include "ExpenseActions.h"

#include "Accounts.h"
#include "Http.h"
#include "Json.h"
#include "Menu.h"
#include "ServiceOptions.h"
#include "ServiceServer.h"
#include "ServiceStore.h"
#include "Text.h"

#include <QDate>
#include <QJsonArray>

namespace expenseactions {

namespace {

using Req = const httplib::Request&;
using Res = httplib::Response&;

// Maps the session's user id to an account and answers 401 when no account has that id.
Account signedIn(ServiceServer& service, SqliteConnection& db, Req req)
{
    auto account = accounts::byId(db, service.authenticate(db, req).userId);
    if (!account)
        http::fail(401, QStringLiteral("Session expirée ou invalide. Veuillez vous reconnecter."));
    return *account;
}

// Who decides on a claim: the accountant, a managing founder, a mandated manager, the platform.
bool mayApprove(const Account& account)
{
    // Accountants and the platform role always qualify. A founder qualifies only with isGerant,
    // and a manager only with isMandataire. Reading the list does not grant this right.
    return account.role == QLatin1String("comptable") || account.role == QLatin1String("super_admin") ||
           (account.role == QLatin1String("fondateur") && account.isGerant) ||
           (account.role == QLatin1String("gestionnaire") && account.isMandataire);
}

// The category becomes {"nom": ...} or JSON null when it is null or empty. The requester goes
// through json::fromVariant unchanged.
QJsonObject expenseJson(const DbRow& row)
{
    const QVariant category = row.value(QStringLiteral("categorie"));
    return QJsonObject{
        {QStringLiteral("id"), row.value(QStringLiteral("id")).toLongLong()},
        {QStringLiteral("libelle"), row.value(QStringLiteral("libelle")).toString()},
        {QStringLiteral("montant"), row.value(QStringLiteral("montant")).toLongLong()},
        {QStringLiteral("statut"), row.value(QStringLiteral("statut")).toString()},
        {QStringLiteral("date_depense"), row.value(QStringLiteral("date_depense")).toString()},
        {QStringLiteral("demandeur"), json::fromVariant(row.value(QStringLiteral("demandeur")))},
        {QStringLiteral("categorie"), category.isNull() || category.toString().isEmpty()
                                          ? QJsonValue()
                                          : QJsonValue(QJsonObject{{QStringLiteral("nom"), category.toString()}})},
    };
}

} // namespace

void registerRoutes(httplib::Server& http, ServiceServer& service)
{
    // Listing is open to any account whose menu allows "/depenses", which is a separate rule from
    // mayApprove.
    http.Get("/api/v1/comptable/depenses", [&service](Req req, Res res) {
        auto access = service.store().access();
        SqliteConnection& db = access.db();
        const Account account = signedIn(service, db, req);
        if (!menu::allows(account, QStringLiteral("/depenses")))
            http::fail(403, QStringLiteral("Accès refusé : les dépenses ne sont pas ouvertes à votre rôle."));
        QJsonArray list;
        // Newest expense date first; on equal dates the higher id comes first.
        for (const DbRow& row :
             sql::select(db, QStringLiteral("SELECT * FROM depenses ORDER BY date_depense DESC, id DESC")))
            list.append(expenseJson(row));
        // The month comes from the service options' today, not from the clock. Its "yyyy-MM" text
        // is compared with the first seven characters of date_depense.
        const QString month = service.options().today.toString(QStringLiteral("yyyy-MM"));
        const qint64 pending =
            sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM depenses WHERE statut = 'soumise'")).toLongLong();
        // Submitted and approved claims both count toward the total; only rejected ones are left
        // out. COALESCE yields 0 for a month with no rows.
        const qint64 monthTotal =
            sql::scalar(db,
                        QStringLiteral("SELECT COALESCE(SUM(montant), 0) FROM depenses "
                                       "WHERE statut <> 'rejetee' AND substr(date_depense, 1, 7) = $1"),
                        {month})
                .toLongLong();
        http::sendJson(res,
                       QJsonObject{{QStringLiteral("success"), true},
                                   {QStringLiteral("data"), QJsonObject{{QStringLiteral("depenses"), list},
                                                                        {QStringLiteral("soumises"), pending},
                                                                        {QStringLiteral("total_mois"), monthTotal}}}});
    });
    http.Post(R"(/api/v1/comptable/depenses/([^/]+)/approuver)", [&service](Req req, Res res) {
        auto access = service.store().access();
        SqliteConnection& db = access.db();
        const Account account = signedIn(service, db, req);
        if (!mayApprove(account))
            http::fail(403, QStringLiteral("Seuls le comptable, le fondateur gérant ou un gestionnaire mandaté "
                                           "peuvent approuver une dépense."));
        // The URL id is matched against the id cast to text, so "007" does not find expense 7.
        const QString id = QString::fromStdString(req.matches[1]);
        const auto row = sql::selectOne(db, QStringLiteral("SELECT * FROM depenses WHERE CAST(id AS TEXT) = $1"), {id});
        if (!row)
            http::fail(404, QStringLiteral("Dépense introuvable."));
        // Only a claim still in "soumise" can be approved; an already decided claim answers 409.
        if (row->value(QStringLiteral("statut")).toString() != QLatin1String("soumise"))
            http::fail(409, QStringLiteral("Cette dépense n'est plus en attente de validation."));
        // The UPDATE repeats the status condition, so it does not overwrite a decision recorded
        // after the SELECT. It uses the row's own id, not the URL text.
        sql::exec(db,
                  QStringLiteral("UPDATE depenses SET statut = 'approuvee', decided_by = $1, decided_at = $2 "
                                 "WHERE id = $3 AND statut = 'soumise'"),
                  {account.id, text::nowSql(), row->value(QStringLiteral("id"))});
        // Reads the row again so the answer shows the stored status and the decision fields just
        // written.
        const auto updated = sql::selectOne(db, QStringLiteral("SELECT * FROM depenses WHERE id = $1"),
                                            {row->value(QStringLiteral("id"))});
        http::sendJson(res, QJsonObject{{QStringLiteral("success"), true},
                                        {QStringLiteral("message"), QStringLiteral("Dépense approuvée.")},
                                        {QStringLiteral("data"), expenseJson(*updated)}});
    });
    http.Get("/__admin/depenses", [&service](Req req, Res res) {
        // The loopback check runs before the store is touched.
        if (!http::isLoopback(req))
            http::fail(403, QStringLiteral("Interface d'administration réservée à la boucle locale."));
        auto access = service.store().access();
        QJsonArray list;
        for (const DbRow& row : sql::select(access.db(), QStringLiteral("SELECT * FROM depenses ORDER BY id"))) {
            QJsonObject expense;
            // Copies every column as stored, without expenseJson's renaming or category shaping.
            for (auto it = row.constBegin(); it != row.constEnd(); ++it)
                expense.insert(it.key(), json::fromVariant(it.value()));
            list.append(expense);
        }
        http::sendJson(res, QJsonObject{{QStringLiteral("count"), list.size()}, {QStringLiteral("depenses"), list}});
    });
}

} // namespace expenseactions
