#pragma once

#include "Faults.h"
#include "Releases.h"
#include "ServiceOptions.h"
#include "ServiceStore.h"

#include <httplib.h>

#include <QString>

#include <expected>
#include <functional>
#include <memory>

// Who called: the account behind the bearer token, and the workstation.
struct Session
{
    qint64 userId = 0;
    QString tokenHash;
    QString tokenDeviceId; // device named at sign-in (may be empty)
    QString deviceId;      // X-Device-ID of this request (may be empty)
    bool deviceRevoked = false;
};

// The HTTP side of the stand-in: one httplib server (an SSLServer with --tls-cert/--tls-key, built
// by makeServer), the routes, and the switches.
class ServiceServer final
{
public:
    ServiceServer(ServiceStore& store, ServiceOptions options);
    ~ServiceServer();

    // Binds the listening socket; the port actually bound (useful with --port 0).
    std::expected<int, QString> bind();
    // Serves until stop(); returns false when the server could not run.
    bool run();
    void stop();

    ServiceStore& store() { return m_store; }
    const ServiceOptions& options() const { return m_options; }
    FaultTable& faults() { return m_faults; }
    Releases& releases() { return m_releases; }
    bool usesTls() const { return !m_options.tlsCert.isEmpty(); }
    QString scheme() const { return usesTls() ? QStringLiteral("https") : QStringLiteral("http"); }
    QString siteRoot(const httplib::Request& req) const;

    // The caller's session; throws HttpError 401 without a valid token. A revoked workstation
    // (token's or request's) is refused with 403 "Terminal révoqué" unless allowRevoked.
    Session authenticate(SqliteConnection& db, const httplib::Request& req, bool allowRevoked = false);
    // Requires X-Device-ID (400), the same device as the token's (403), and records the device.
    void requireDevice(SqliteConnection& db, const httplib::Request& req, Session& session);
    // Requests for which the route applies the scripted faults itself (after reading the body).
    void deferFaults(std::function<bool(const httplib::Request&)> which) { m_deferFaults = std::move(which); }
    // Waits, drops or answers as the fault says; false when the real handler is to answer.
    static bool applyFault(const Fault& fault, httplib::Response& res);

    // Records a device seen with a request, and whether it is revoked.
    static bool isRevoked(SqliteConnection& db, const QString& deviceId);

private:
    void installMiddleware();
    std::unique_ptr<httplib::Server> makeServer() const;

    ServiceStore& m_store;
    ServiceOptions m_options;
    FaultTable m_faults;
    Releases m_releases;
    std::unique_ptr<httplib::Server> m_server;
    std::function<bool(const httplib::Request&)> m_deferFaults;
};

QString revokedMessage();
