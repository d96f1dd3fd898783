#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// One HTTP exchange with the stand-in, made synchronously for tests.
struct ServiceReply
{
    int status = 0; // 0 when no answer came (transport error)
    QByteArray body;
    QString transportError;
    QList<QPair<QByteArray, QByteArray>> headers;

    QJsonValue json() const;
    QJsonObject object() const { return json().toObject(); }
    QByteArray header(const QByteArray& name) const;
};

// Starts the real korvane-service binary on a free loopback port, with its state file in a
// temporary folder of its own, and stops it when destroyed. A second start() after stop() reuses
// the same state file, as a restarted service would.
class ServiceProcess final
{
public:
    ServiceProcess();
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // Adds --port 0 and --data <temporary file> unless extraArgs gives them, then waits for the
    // "korvane-service listening on" line. False (with the output in qWarning) when it did not come.
    bool start(const QStringList& extraArgs = {}, int timeoutMs = 60000);
    void stop();
    bool isRunning() const;

    int port() const { return m_port; }
    // "http", or "https" when started with --tls-cert/--tls-key. Over HTTPS, send() needs the test
    // to trust the certificate (default TLS configuration), as TestCertificate::trustInThisProcess does.
    QString scheme() const { return m_scheme; }
    QString baseUrl() const;  // "http://127.0.0.1:PORT/api/v1"
    QString siteRoot() const; // "http://127.0.0.1:PORT"
    QString dataFile() const;
    QString demoPassword() const { return m_demoPassword; }
    QString output() const { return QString::fromUtf8(m_output); }

    // Requests against the site root ("/api/v1/…", "/desktop-bridge?…", "/__admin/…").
    ServiceReply send(const QByteArray& verb, const QString& path, const QByteArray& body = {},
                      const QList<QPair<QByteArray, QByteArray>>& headers = {}, int timeoutMs = 30000) const;
    // POST of a JSON object to an admin switch, such as "/__admin/revoke".
    ServiceReply admin(const QString& path, const QJsonObject& body = {}) const;
    bool revokeDevice(const QString& deviceId) const;
    bool restoreDevice(const QString& deviceId) const;
    // {path, method?, status?, body?, delay_ms?, drop?, times?}: see service/README.md.
    bool addFault(const QJsonObject& fault) const;
    bool resetFaults() const;
    // Signs in through the API; the bearer token, or empty on failure.
    QString login(const QString& login, const QString& deviceId = {}) const;

    static QString binary();

private:
    std::unique_ptr<QProcess> m_process;
    QTemporaryDir m_dir;
    QByteArray m_output;
    QString m_dataFile;
    QString m_demoPassword = QStringLiteral("korvane2026");
    QString m_scheme = QStringLiteral("http");
    QString m_host = QStringLiteral("127.0.0.1");
    int m_port = 0;
};
