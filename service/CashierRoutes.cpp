// The cashier's desk: the cash home's figures, registrations to collect, absent debtors, Wave
// deposit slips, payments taken at the desk, and the list of payment attempts for the tests.
#include "Accounts.h"
#include "DeskData.h"
#include "DeskFigures.h"
#include "Http.h"
#include "Json.h"
#include "Menu.h"
#include "Routes.h"
#include "ServiceServer.h"

#include <QJsonArray>

namespace {

// Shared by the POST route and the fault predicate below, so both use the same path.
const char* kPaymentsPath = "/api/v1/comptable/paiements";

// Resolves the caller and checks, in order: a live account (401), a menu entry for the route
// (403), and, when a delegation name is given, that the account holds it (403). The refusal shows
// the "wave" delegation as "Wave" and any other name as given.
Account allowedAccount(ServiceServer& service, SqliteConnection& db, const httplib::Request& req, const QString& route,
                       const QString& delegation = {})
{
    auto account = accounts::byId(db, service.authenticate(db, req).userId);
    if (!account)
        http::fail(401, QStringLiteral("Session expirée ou invalide. Veuillez vous reconnecter."));
    if (!menu::allows(*account, route))
        http::fail(403, QStringLiteral("Accès refusé : cet écran de la caisse n'est pas ouvert à votre rôle."));
    if (!delegation.isEmpty() && !desk::holdsDelegation(db, account->id, delegation))
        http::fail(403, QStringLiteral("Délégation « %1 » requise pour cet écran.")
                            .arg(delegation == QLatin1String("wave") ? QStringLiteral("Wave") : delegation));
    return *account;
}

// Reads the idempotency key from the raw body on its own, so an attempt is recorded with its key
// even when the request is later refused. A body that is not a JSON object yields an empty key.
QString keyOf(const std::string& body)
{
    if (const auto parsed = json::parse(body); parsed && parsed->isObject())
        return parsed->object().value(QStringLiteral("idempotency_key")).toString();
    return {};
}

void collect(ServiceServer& service, const httplib::Request& req, httplib::Response& res)
{
    // A scripted fault answers in the route's place, and the attempt is kept all the same.
    if (const auto fault = service.faults().take(req.method, req.path)) {
        // When applyFault reports that it did not answer, the request falls through to normal
        // handling and nothing is recorded here.
        const bool answered = ServiceServer::applyFault(*fault, res);
        if (answered) {
            auto access = service.store().access();
            // A faulted attempt is kept with user 0, since no authentication ran. Its status is 0
            // when the fault is a drop.
            desk::recordAttempt(access.db(), 0, QString::fromStdString(req.body), keyOf(req.body),
                                fault->drop ? 0 : fault->status, QStringLiteral("panne_simulee"));
            return;
        }
    }
    auto access = service.store().access();
    SqliteConnection& db = access.db();
    const QString body = QString::fromStdString(req.body);
    const QString key = keyOf(req.body);
    // Stays 0 when authentication or the route check fails, so such a refusal is recorded without
    // a user.
    qint64 userId = 0;
    try {
        const Account account =
            allowedAccount(service, db, req, QStringLiteral("/caissiere/inscriptions"));
        userId = account.id;
        const QJsonObject request = http::objectBody(req);
        const desk::DeskAnswer answer = desk::collect(db, account, request, http::header(req, "X-Device-ID"));
        // A replayed payment is logged as "rejoue" and a new one as "enregistre". The answer's own
        // status is sent unchanged.
        desk::recordAttempt(db, userId, body, key, answer.status, answer.replayed ? QStringLiteral("rejoue")
                                                                            : QStringLiteral("enregistre"));
        http::sendJson(res, answer.body, answer.status);
    } catch (const http::HttpError& error) {
        desk::recordAttempt(db, userId, body, key, error.status, QStringLiteral("refuse"));
        throw;
    }
}

} // namespace

void registerCashierRoutes(httplib::Server& http, ServiceServer& service)
{
    // The dashboard and absent-debtor figures use options().today rather than the clock. Debtors
    // also need the "recouvrement" delegation, and Wave deposits need "wave".
    http.Get("/api/v1/comptable/dashboard", [&service](const httplib::Request& req, httplib::Response& res) {
        auto access = service.store().access();
        allowedAccount(service, access.db(), req, QStringLiteral("/caissiere"));
        http::sendJson(res, QJsonObject{{QStringLiteral("success"), true},
                                        {QStringLiteral("data"),
                                         deskfigures::cashDashboard(access.db(), service.options().today)}});
    });
    // Registrations to collect need only the route check, with no delegation.
    http.Get("/api/v1/comptable/inscriptions-a-encaisser",
             [&service](const httplib::Request& req, httplib::Response& res) {
                 auto access = service.store().access();
                 allowedAccount(service, access.db(), req, QStringLiteral("/caissiere/inscriptions"));
                 http::sendJson(res, QJsonObject{{QStringLiteral("success"), true},
                                                 {QStringLiteral("data"),
                                                  deskfigures::registrationsToCollect(access.db())}});
             });
    http.Get("/api/v1/comptable/absents-debiteurs", [&service](const httplib::Request& req, httplib::Response& res) {
        auto access = service.store().access();
        allowedAccount(service, access.db(), req, QStringLiteral("/caissiere/debiteurs"),
                       QStringLiteral("recouvrement"));
        http::sendJson(res, QJsonObject{{QStringLiteral("success"), true},
                                        {QStringLiteral("data"),
                                         deskfigures::absentDebtors(access.db(), service.options().today)}});
    });
    http.Get("/api/v1/comptable/finances/depots-wave", [&service](const httplib::Request& req, httplib::Response& res) {
        auto access = service.store().access();
        allowedAccount(service, access.db(), req, QStringLiteral("/caissiere/depots-wave"), QStringLiteral("wave"));
        http::sendJson(res, QJsonObject{{QStringLiteral("success"), true},
                                        {QStringLiteral("data"), deskfigures::waveDeposits(access.db())}});
    });
    http.Post(kPaymentsPath, [&service](const httplib::Request& req, httplib::Response& res) {
        collect(service, req, res);
    });

    // The predicate matches only POST on the payments path, whose scripted faults collect takes
    // itself so that the attempt is still recorded.
    service.deferFaults([](const httplib::Request& req) { return req.method == "POST" && req.path == kPaymentsPath; });

    // Answers only requests from the loopback interface. It copies every column of each payment
    // attempt, and of each desk payment joined with its payment row, into JSON, both ordered by
    // id.
    http.Get("/__admin/payment-attempts", [&service](const httplib::Request& req, httplib::Response& res) {
        if (!http::isLoopback(req))
            http::fail(403, QStringLiteral("Interface d'administration réservée à la boucle locale."));
        auto access = service.store().access();
        QJsonArray list;
        for (const DbRow& row : sql::select(access.db(), QStringLiteral("SELECT * FROM payment_attempts ORDER BY id"))) {
            QJsonObject attempt;
            for (auto it = row.constBegin(); it != row.constEnd(); ++it)
                attempt.insert(it.key(), json::fromVariant(it.value()));
            list.append(attempt);
        }
        QJsonArray payments;
        for (const DbRow& row : sql::select(
                 access.db(), QStringLiteral("SELECT p.id, p.student_id, p.amount, p.method, p.paid_at, d.mode, "
                                             "d.poste_cible, d.idempotency_key, d.user_id FROM desk_payments d "
                                             "JOIN payments p ON p.id = d.payment_id ORDER BY p.id"))) {
            QJsonObject payment;
            for (auto it = row.constBegin(); it != row.constEnd(); ++it)
                payment.insert(it.key(), json::fromVariant(it.value()));
            payments.append(payment);
        }
        http::sendJson(res, QJsonObject{{QStringLiteral("attempts"), list}, {QStringLiteral("payments"), payments}});
    });
}
