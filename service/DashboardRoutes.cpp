// The steering dashboards and the office instructions of the day.
#include "Accounts.h"
#include "DeskFigures.h"
#include "Http.h"
#include "Menu.h"
#include "Routes.h"
#include "ServiceServer.h"

namespace {

// Resolves the session to an account and stops the request with 401 when no account matches the
// authenticated user id. It stops with 403 when a non-empty route is not opened by the account's
// menu. An empty route skips the menu check, so any signed-in account passes, as the today route
// below does.
Account allowedAccount(ServiceServer& service, SqliteConnection& db, const httplib::Request& req, const QString& route)
{
    auto account = accounts::byId(db, service.authenticate(db, req).userId);
    if (!account)
        http::fail(401, QStringLiteral("Session expirée ou invalide. Veuillez vous reconnecter."));
    // The service answers for what the user's menu opens, and nothing else.
    if (!route.isEmpty() && !menu::allows(*account, route))
        http::fail(403, QStringLiteral("Accès refusé : ce tableau de bord n'est pas ouvert à votre rôle."));
    return *account;
}

using Figures = QJsonObject (*)(SqliteConnection&, const QDate&);

httplib::Server::Handler dashboard(ServiceServer& service, QString route, Figures figures)
{
    // The service is captured by reference and must outlive the server. The route and the figures
    // function are copied into each handler.
    return [&service, route, figures](const httplib::Request& req, httplib::Response& res) {
        // One store access serves both the account check and the figures, so both read the same
        // connection.
        auto access = service.store().access();
        // The returned account is dropped; the call is there only to fail the request before any
        // figures are computed.
        allowedAccount(service, access.db(), req, route);
        // Figures are computed for the service's configured today, not the clock, so the
        // dashboards follow the same day the demo data was seeded for.
        http::sendJson(res, QJsonObject{{QStringLiteral("success"), true},
                                        {QStringLiteral("data"), figures(access.db(), service.options().today)}});
    };
}

} // namespace

void registerDashboardRoutes(httplib::Server& http, ServiceServer& service)
{
    http.Get("/api/v1/director/dashboard/pilotage",
             dashboard(service, QStringLiteral("/pilotage"), &deskfigures::pilotage));
    http.Get("/api/v1/director/dashboard/strategique",
             dashboard(service, QStringLiteral("/strategie"), &deskfigures::strategique));
    http.Get("/api/v1/director/dashboard/pedagogie-suivi",
             dashboard(service, QStringLiteral("/suivi-pedagogique"), &deskfigures::pedagogieSuivi));
    http.Get("/api/v1/me/today", [&service](const httplib::Request& req, httplib::Response& res) {
        auto access = service.store().access();
        const Account account = allowedAccount(service, access.db(), req, {});
        // The limit defaults to 20. A supplied value must parse as an integer from 1 to 100, so
        // "0", "abc" or "101" each end in 422 before any query runs.
        int limit = 20;
        if (req.has_param("limit")) {
            bool ok = false;
            limit = http::param(req, "limit").toInt(&ok);
            if (!ok || limit < 1 || limit > 100)
                http::fail(422, QStringLiteral("Le paramètre « limit » doit être un entier entre 1 et 100."));
        }
        http::sendJson(res, QJsonObject{{QStringLiteral("success"), true},
                                        {QStringLiteral("data"), deskfigures::today(access.db(), account.role, limit)}});
    });
}
