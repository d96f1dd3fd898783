// Push and receipt-book allocation, pull, with revocation per workstation.
#include "Http.h"
#include "Json.h"
#include "ReceiptBooks.h"
#include "Routes.h"
#include "ServiceServer.h"
#include "SyncPull.h"
#include "SyncPush.h"
#include "Text.h"

namespace {

// The body is parsed and must be a JSON array before the store is accessed, so a malformed body
// gets a 400 without touching the database.
void push(ServiceServer& service, const httplib::Request& req, httplib::Response& res)
{
    const auto document = json::parse(req.body);
    if (!document)
        http::fail(400, QStringLiteral("Corps de requête JSON invalide."));
    if (!document->isArray())
        http::fail(400, QStringLiteral("Corps de requête invalide : un tableau de mutations est attendu."));
    // rows.size() feeds both the message and summary.received. Three rows with one duplicate give
    // received 3 and duplicates 1.
    const QJsonArray rows = document->array();

    // The access object stays in scope for the whole handler because db is taken from it.
    auto access = service.store().access();
    SqliteConnection& db = access.db();
    Session session = service.authenticate(db, req);
    service.requireDevice(db, req, session);
    // Validation runs after authentication and the device check, so an unknown caller gets the
    // authentication answer and not the 422. Per the header, it checks the whole array before
    // apply writes anything.
    syncpush::validate(rows);
    // apply runs every row in one transaction and answers refused rows in results, so one bad row
    // does not fail the push.
    const syncpush::Outcome outcome = syncpush::apply(db, rows, {session.userId, session.deviceId});
    // Every non-exception path of push ends here with success true. Per-row outcomes are keyed by
    // client_mutation_id in mutation_results.
    http::sendJson(res,
                   QJsonObject{
                       {QStringLiteral("success"), true},
                       {QStringLiteral("message"), QStringLiteral("%1 modification(s) reçue(s).").arg(rows.size())},
                       {QStringLiteral("server_time"), text::nowIso()},
                       {QStringLiteral("mutation_results"), outcome.results},
                       {QStringLiteral("summary"), QJsonObject{{QStringLiteral("received"), rows.size()},
                                                               {QStringLiteral("applied"), outcome.applied},
                                                               {QStringLiteral("stored"), outcome.stored},
                                                               {QStringLiteral("rejected"), outcome.rejected},
                                                               {QStringLiteral("duplicates"), outcome.duplicates}}},
                   });
}

void pull(ServiceServer& service, const httplib::Request& req, httplib::Response& res)
{
    auto access = service.store().access();
    SqliteConnection& db = access.db();
    // Unlike push and allocate, authenticate is called here with true, and the session can then
    // report a revoked device.
    Session session = service.authenticate(db, req, true);
    // A revoked workstation gets syncpull's revoked answer before requireDevice runs.
    if (session.deviceRevoked) {
        http::sendJsonText(res, syncpull::revokedAnswer());
        return;
    }
    service.requireDevice(db, req, session);
    syncpull::Answer answer = syncpull::answer(db, service.options().today);
    // The ETag is set before the comparison, so a 304 answer carries it as well.
    res.set_header("ETag", answer.etag);
    // When the client's If-None-Match matches the current tag, only the status is sent and the
    // body is dropped.
    if (req.has_header("If-None-Match") && syncpull::etagMatches(req.get_header_value("If-None-Match"), answer.etag)) {
        res.status = 304;
        return;
    }
    http::sendJsonText(res, std::move(answer.body));
}

// Test switch: the pull sends identifiers made of digits as JSON numbers.
void pullOptions(const httplib::Request& req, httplib::Response& res)
{
    if (!http::isLoopback(req))
        http::fail(403, QStringLiteral("Interface d'administration réservée à la boucle locale."));
    // GET only reads the switch. POST sets it and both answer with the current value.
    if (req.method == "POST") {
        const QJsonValue numeric = http::objectBody(req).value(QStringLiteral("numeric_ids"));
        // Only a JSON boolean is accepted. A string "true" or a number gets a 422.
        if (!numeric.isBool())
            http::fail(422, QStringLiteral("« numeric_ids » doit valoir true ou false."));
        syncpull::setNumericIdentifiers(numeric.toBool());
    }
    http::sendJson(res, QJsonObject{{QStringLiteral("numeric_ids"), syncpull::numericIdentifiers()}});
}

void allocate(ServiceServer& service, const httplib::Request& req, httplib::Response& res)
{
    // The parsed object is discarded, and the call is kept only for its checks of the body.
    http::objectBody(req, true);
    auto access = service.store().access();
    SqliteConnection& db = access.db();
    Session session = service.authenticate(db, req);
    service.requireDevice(db, req, session);
    // The book size comes from the service options, and the answer returns the allocated range
    // with its signature.
    const receiptbooks::Book book =
        receiptbooks::allocate(db, session.deviceId, session.userId, service.options().receiptBookSize);
    http::sendJson(res, QJsonObject{
                            {QStringLiteral("success"), true},
                            {QStringLiteral("message"), QStringLiteral("Carnet à souches attribué.")},
                            {QStringLiteral("data"), QJsonObject{{QStringLiteral("id"), book.id},
                                                                 {QStringLiteral("start_number"), book.start},
                                                                 {QStringLiteral("end_number"), book.end},
                                                                 {QStringLiteral("signature"), book.signature},
                                                                 {QStringLiteral("device_id"), book.deviceId},
                                                                 {QStringLiteral("issued_at"), book.issuedAt}}},
                        });
}

} // namespace

void registerSyncRoutes(httplib::Server& http, ServiceServer& service)
{
    using Req = const httplib::Request&;
    using Res = httplib::Response&;
    http.Post("/api/v1/desktop/sync/push", [&service](Req req, Res res) { push(service, req, res); });
    http.Get("/api/v1/desktop/sync/pull", [&service](Req req, Res res) { pull(service, req, res); });
    // GET and POST share one handler, which tells them apart by req.method.
    http.Get("/__admin/pull", [](Req req, Res res) { pullOptions(req, res); });
    http.Post("/__admin/pull", [](Req req, Res res) { pullOptions(req, res); });
    // Called once, at registration, with a connection taken from a temporary access object that
    // ends with this statement.
    syncpull::watchChanges(service.store().access().db());
    http.Post("/api/v1/desktop/finance/receipt-book/allocate",
              [&service](Req req, Res res) { allocate(service, req, res); });
}
