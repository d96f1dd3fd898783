/*
 * Builds, configures and runs the HTTP or HTTPS server and gives route handlers the shared checks
 * for who is calling. The constructor chooses a plain or TLS server, caps body size, installs the
 * middleware and has each route module register its routes with this object as context. Callers
 * must call bind() before run(), and stop() ends run(). The middleware applies scripted faults
 * from the fault table before routing, turns thrown errors into JSON answers and fills error
 * responses that have no body. authenticate and requireDevice read and update the tokens and
 * devices tables of the store.
 */
#include "ServiceServer.h"

#include "Html.h"
#include "Http.h"
#include "Json.h"
#include "ExpenseActions.h"
#include "PedagogyActions.h"
#include "PreinscriptionDesk.h"
#include "Routes.h"
#include "SchoolLifeActions.h"
#include "StudentFileActions.h"
#include "Security.h"
#include "Text.h"
#include "PreinscriptionActions.h"
#include "TimetableActions.h"

#include <QJsonDocument>

#include <chrono>
#include <cstdio>
#include <thread>

QString revokedMessage()
{
    return QStringLiteral("Terminal révoqué");
}

// The member order matters: m_releases reads m_options.dataFile and makeServer reads m_options
// through usesTls, so m_options must be declared before both.
ServiceServer::ServiceServer(ServiceStore& store, ServiceOptions options)
    : m_store(store), m_options(std::move(options)), m_releases(Releases::folderFor(m_options.dataFile)),
      m_server(makeServer())
{
    // 64 MiB, that is 67,108,864 bytes. A larger body is refused by httplib with status 413, which
    // the error handler words as "Requête trop volumineuse".
    m_server->set_payload_max_length(64u * 1024u * 1024u);
    installMiddleware();
    registerAuthRoutes(*m_server, *this);
    registerWorkspaceRoutes(*m_server, *this);
    registerSyncRoutes(*m_server, *this);
    registerSiteRoutes(*m_server, *this);
    registerReleaseRoutes(*m_server, *this);
    registerDashboardRoutes(*m_server, *this);
    registerCashierRoutes(*m_server, *this);
    registerAdminRoutes(*m_server, *this);
    registerDocumentVerificationRoutes(*m_server, *this);
    schoollife::registerAdminRoutes(*m_server, *this);
    timetableactions::registerAdminRoutes(*m_server, *this);
    preinscriptionactions::registerRoutes(*m_server, *this);
    studentfileactions::registerRoutes(*m_server, *this);
    pedagogyactions::registerAdminRoutes(*m_server, *this);
    expenseactions::registerRoutes(*m_server, *this);
    preinscriptiondesk::registerRoutes(*m_server, *this);
}

ServiceServer::~ServiceServer() = default;

// A TLS server exactly when a certificate path was given. The parser has already ensured that the
// key is then present too.
std::unique_ptr<httplib::Server> ServiceServer::makeServer() const
{
    if (usesTls())
        return std::make_unique<httplib::SSLServer>(m_options.tlsCert.toLocal8Bit().constData(),
                                                    m_options.tlsKey.toLocal8Bit().constData());
    return std::make_unique<httplib::Server>();
}

std::expected<int, QString> ServiceServer::bind()
{
    // An SSLServer whose certificate or key did not load has no TLS context and would refuse every
    // connection: say so now rather than listen for nothing.
    if (!m_server->is_valid())
        return std::unexpected(QStringLiteral("Certificat ou clé TLS inutilisable (%1, %2) : il faut un certificat et "
                                              "sa clé privée au format PEM, qui vont ensemble.")
                                   .arg(m_options.tlsCert, m_options.tlsKey));
    const std::string host = m_options.host.toStdString();
    // With port 0 the system picks a free port, and the number returned here is the one to print.
    // A result of 0 or less means no port could be bound.
    if (m_options.port == 0) {
        const int port = m_server->bind_to_any_port(host);
        if (port <= 0)
            return std::unexpected(
                QStringLiteral("Impossible d'écouter sur %1 (aucun port libre).").arg(m_options.host));
        return port;
    }
    if (!m_server->bind_to_port(host, m_options.port))
        return std::unexpected(QStringLiteral("Impossible d'écouter sur %1:%2 (port déjà utilisé ?).")
                                   .arg(m_options.host)
                                   .arg(m_options.port));
    return m_options.port;
}

bool ServiceServer::run()
{
    // Listens on the socket set up by bind(), so bind() must have succeeded first.
    return m_server->listen_after_bind();
}

void ServiceServer::stop()
{
    m_server->stop();
}

QString ServiceServer::siteRoot(const httplib::Request& req) const
{
    return http::siteRoot(req, scheme());
}

void ServiceServer::installMiddleware()
{
    m_server->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // Requests under /__admin/ never receive scripted faults, whatever the table holds.
        if (req.path.rfind("/__admin/", 0) == 0)
            return httplib::Server::HandlerResponse::Unhandled;
        // A route that keeps what it receives applies its faults itself, once the body is read.
        if (m_deferFaults && m_deferFaults(req))
            return httplib::Server::HandlerResponse::Unhandled;
        // Looks up a scripted fault by method and path. A fault that only delays ends up returning
        // Unhandled after the wait, so the real route still answers.
        const auto fault = m_faults.take(req.method, req.path);
        if (fault && applyFault(*fault, res))
            return httplib::Server::HandlerResponse::Handled;
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // HttpError keeps its own status, message and extra data. Database and other failures are
    // logged to stderr with method and path, and the client gets a generic 500 that reveals no
    // details.
    m_server->set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        try {
            std::rethrow_exception(ep);
        } catch (const http::HttpError& error) {
            http::sendError(res, error.status, error.message, error.extra);
        } catch (const DbFailure& failure) {
            std::fprintf(stderr, "korvane-service: %s %s: base de données : %s\n", req.method.c_str(), req.path.c_str(),
                         failure.what());
            http::sendError(res, 500, QStringLiteral("Erreur interne du service (base de données)."));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "korvane-service: %s %s: %s\n", req.method.c_str(), req.path.c_str(), error.what());
            http::sendError(res, 500, QStringLiteral("Erreur interne du service."));
        } catch (...) {
            http::sendError(res, 500, QStringLiteral("Erreur interne du service."));
        }
    });

    m_server->set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& req,
                                                                        httplib::Response& res) {
        // Leaves untouched any response that already has a body or a content provider, such as a
        // handler's own JSON 404 from sendError.
        if (!res.body.empty() || res.content_provider_)
            return httplib::Server::HandlerResponse::Unhandled;
        QString message;
        switch (res.status) {
        case 404:
            message = QStringLiteral("Ressource introuvable : %1").arg(QString::fromStdString(req.path));
            break;
        case 405:
            message = QStringLiteral("Méthode non autorisée pour %1.").arg(QString::fromStdString(req.path));
            break;
        case 413:
            message = QStringLiteral("Requête trop volumineuse.");
            break;
        case 414:
            message = QStringLiteral("Adresse trop longue.");
            break;
        default:
            message =
                res.status >= 500 ? QStringLiteral("Erreur interne du service.") : QStringLiteral("Requête invalide.");
        }
        // Paths under /api/ and /__admin/ get a JSON error; any other path gets an HTML page.
        if (req.path.rfind("/api/", 0) == 0 || req.path.rfind("/__admin/", 0) == 0)
            http::sendError(res, res.status, message);
        else
            http::sendHtml(res, html::page(QStringLiteral("Page introuvable"), html::paragraph(message)), res.status);
        return httplib::Server::HandlerResponse::Handled;
    }));
}

bool ServiceServer::applyFault(const Fault& fault, httplib::Response& res)
{
    // The sleep blocks the worker thread handling this request for the whole delay.
    if (fault.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs));
    if (fault.drop) {
        // The status line and headers go out, then the connection closes before the body
        // they announce: the client sees the transfer break off with no usable answer.
        res.status = 200;
        // Announces 4096 bytes, but the provider returns false on its first call, so no body byte
        // is ever sent.
        res.set_content_provider(4096, "application/json",
                                 [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        return true;
    }
    if (fault.status > 0) {
        res.status = fault.status;
        std::string body = fault.body;
        // An empty scripted body is replaced with a JSON message, so clients always have something
        // to parse.
        if (body.empty())
            body = json::bytes(QJsonObject{
                {QStringLiteral("message"), QStringLiteral("Erreur simulée par le service de démonstration.")}});
        res.set_content(body, fault.contentType);
        return true;
    }
    // Reached for a fault with no drop and no status, for example a pure delay.
    return false;
}

Session ServiceServer::authenticate(SqliteConnection& db, const httplib::Request& req, bool allowRevoked)
{
    const QString authorization = http::header(req, "Authorization");
    QString token;
    // The "Bearer " prefix is matched without regard to case, and mid(7) skips exactly those seven
    // characters.
    if (authorization.startsWith(QLatin1String("Bearer "), Qt::CaseInsensitive))
        token = authorization.mid(7).trimmed();
    if (token.isEmpty())
        http::fail(401, QStringLiteral("Authentification requise : jeton d'accès manquant."));
    // Only the SHA-256 hex digest is looked up, matching tokens.token_hash. The raw token is never
    // queried.
    const QString hash = security::sha256Hex(token);
    const auto row = sql::selectOne(db,
                                    QStringLiteral("SELECT t.user_id, t.device_id, t.revoked, u.active FROM tokens t "
                                                   "JOIN users u ON u.id = t.user_id WHERE t.token_hash = $1"),
                                    {hash});
    // An unknown token and a revoked token get the same 401.
    if (!row || row->value(QStringLiteral("revoked")).toLongLong() != 0)
        http::fail(401, QStringLiteral("Session expirée ou invalide. Veuillez vous reconnecter."));
    if (row->value(QStringLiteral("active")).toLongLong() == 0)
        http::fail(401, QStringLiteral("Ce compte est désactivé."));
    Session session;
    session.userId = row->value(QStringLiteral("user_id")).toLongLong();
    session.tokenHash = hash;
    session.tokenDeviceId = row->value(QStringLiteral("device_id")).toString();
    session.deviceId = http::header(req, "X-Device-ID");
    // Refused if either the device named at sign-in or the device sending this request is revoked.
    // An empty id counts as not revoked.
    session.deviceRevoked = isRevoked(db, session.deviceId) || isRevoked(db, session.tokenDeviceId);
    if (session.deviceRevoked && !allowRevoked)
        http::fail(403, revokedMessage());
    // last_used_at is updated only after every check has passed.
    sql::exec(db, QStringLiteral("UPDATE tokens SET last_used_at = $1 WHERE token_hash = $2"), {text::nowSql(), hash});
    return session;
}

void ServiceServer::requireDevice(SqliteConnection& db, const httplib::Request& req, Session& session)
{
    if (session.deviceId.isEmpty())
        http::fail(400, QStringLiteral("En-tête X-Device-ID manquant : le poste ne peut pas être identifié."));
    // A token bound to no device (empty tokenDeviceId) may be used from any device.
    if (!session.tokenDeviceId.isEmpty() && session.tokenDeviceId != session.deviceId)
        http::fail(403, QStringLiteral("Ce jeton a été délivré à un autre poste. Reconnectez-vous sur ce poste."));
    // The first request from a device inserts it with first_seen_at equal to last_seen_at. Later
    // requests only refresh last_seen_at and move user_id to the current caller, leaving
    // first_seen_at and revoked as they are.
    sql::exec(db,
              QStringLiteral(
                  "INSERT INTO devices (id, user_id, first_seen_at, last_seen_at) VALUES ($1, $2, $3, $3) "
                  "ON CONFLICT(id) DO UPDATE SET last_seen_at = excluded.last_seen_at, user_id = excluded.user_id"),
              {session.deviceId, session.userId, text::nowSql()});
}

bool ServiceServer::isRevoked(SqliteConnection& db, const QString& deviceId)
{
    // An empty id is never looked up and counts as not revoked.
    if (deviceId.isEmpty())
        return false;
    return sql::scalar(db, QStringLiteral("SELECT revoked FROM devices WHERE id = $1"), {deviceId}).toLongLong() != 0;
}
