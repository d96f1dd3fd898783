/*
 * Drives the service binary as a child process for tests. start() builds its arguments, launches
 * it and reads its standard output until the service announces the scheme, host and port it
 * listens on. stop() ends the process, first with terminate and then by force, and resets the port
 * to zero. send() makes one blocking HTTP exchange against the site root, and the admin, device
 * and login helpers are POSTs built on it. The state file path set in the constructor lives in the
 * object's temporary folder and is kept across stop() and start().
 */
#include "support/ServiceProcess.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <algorithm>

QJsonValue ServiceReply::json() const
{
    // Only an object or an array is returned. A scalar, empty or unparsable body gives an
    // undefined value, which object() turns into an empty object.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject())
        return document.object();
    if (document.isArray())
        return document.array();
    return {};
}

QByteArray ServiceReply::header(const QByteArray& name) const
{
    // Names are compared case-insensitively and the first match wins. An absent name gives an
    // empty array.
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

ServiceProcess::ServiceProcess()
{
    m_dataFile = m_dir.filePath(QStringLiteral("korvane-service.db"));
}

ServiceProcess::~ServiceProcess()
{
    stop();
}

QString ServiceProcess::binary()
{
    return QStringLiteral(KORVANE_SERVICE_BINARY);
}

bool ServiceProcess::start(const QStringList& extraArgs, int timeoutMs)
{
    // Calling start() on a running instance restarts it.
    stop();
    QStringList arguments = extraArgs;
    // The port the service really uses is not this argument; it is read from the listening line
    // below.
    if (!arguments.contains(QStringLiteral("--port")))
        arguments << QStringLiteral("--port") << QStringLiteral("0");
    // A caller's --data value becomes dataFile(). A trailing --data with no value after it does
    // not count, and a second --data with the temporary file is appended.
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--data")); at >= 0 && at + 1 < arguments.size())
        m_dataFile = arguments.at(at + 1);
    else
        arguments << QStringLiteral("--data") << m_dataFile;
    // Kept so that login() sends the same password the service was started with.
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--demo-password")); at >= 0 && at + 1 < arguments.size())
        m_demoPassword = arguments.at(at + 1);

    m_output.clear();
    m_scheme = QStringLiteral("http");
    m_port = 0;
    m_process = std::make_unique<QProcess>();
    // Standard error goes straight to the test's own stderr, while standard output is captured for
    // the listening line.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(binary(), arguments);
    if (!m_process->waitForStarted(timeoutMs)) {
        qWarning() << "korvane-service did not start:" << m_process->errorString();
        return false;
    }
    static const QRegularExpression listening(
        QStringLiteral("korvane-service listening on (https?)://([^:/\\s]+):(\\d+)"));
    QDeadlineTimer deadline(timeoutMs);
    // Output is accumulated and the whole buffer is matched each round, because the line can
    // arrive split over several reads.
    while (!deadline.hasExpired()) {
        m_output += m_process->readAllStandardOutput();
        const auto match = listening.match(QString::fromUtf8(m_output));
        if (match.hasMatch()) {
            m_scheme = match.captured(1);
            m_host = match.captured(2);
            m_port = match.captured(3).toInt();
            return true;
        }
        // A process that has exited will never print the line, so the loop stops instead of
        // waiting out the deadline.
        if (m_process->state() == QProcess::NotRunning)
            break;
        // Each wait lasts between 10 and 200 ms. With 1500 ms left it waits 200 ms; with 3 ms left
        // it waits 10 ms.
        m_process->waitForReadyRead(int(std::clamp<qint64>(deadline.remainingTime(), 10, 200)));
    }
    // A last read so that the warning includes output written after the final round.
    m_output += m_process->readAllStandardOutput();
    qWarning().noquote() << "korvane-service did not report its port. Output:\n" << QString::fromUtf8(m_output);
    // A process that never reported its port is not left running.
    stop();
    return false;
}

void ServiceProcess::stop()
{
    if (!m_process)
        return;
    // Up to 10 s for a graceful exit after terminate, then kill and up to 5 s more.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(10000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
    m_port = 0;
}

bool ServiceProcess::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QString ServiceProcess::siteRoot() const
{
    // Scheme and host come from the last listening line, or the defaults before any start. The
    // port is 0 after stop().
    return QStringLiteral("%1://%2:%3").arg(m_scheme, m_host).arg(m_port);
}

QString ServiceProcess::baseUrl() const
{
    return siteRoot() + QStringLiteral("/api/v1");
}

QString ServiceProcess::dataFile() const
{
    return m_dataFile;
}

ServiceReply ServiceProcess::send(const QByteArray& verb, const QString& path, const QByteArray& body,
                                  const QList<QPair<QByteArray, QByteArray>>& headers, int timeoutMs) const
{
    // Each call uses its own manager and event loop, so a test can call send() without a running
    // event loop.
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(siteRoot() + path));
    // Redirects are not followed, so a 3xx status and its headers reach the test as the service
    // sent them.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    bool hasContentType = false;
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
        hasContentType = hasContentType || name.compare("Content-Type", Qt::CaseInsensitive) == 0;
    }
    // A JSON content type is added only when there is a body and the caller gave no Content-Type
    // in any case.
    if (!body.isEmpty() && !hasContentType)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply* reply = network.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Whichever comes first, the reply finishing or the timeout, ends the loop.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    ServiceReply result;
    // An unfinished reply here means the timer fired. The request is aborted and recorded as a
    // timeout before the status is read.
    if (!reply->isFinished()) {
        reply->abort();
        result.transportError = QStringLiteral("timeout");
    }
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    for (const auto& pair : reply->rawHeaderPairs())
        result.headers.append(pair);
    // Status 0 means no HTTP answer came, so the transport text comes from the reply unless it is
    // already "timeout".
    if (result.status == 0 && result.transportError.isEmpty())
        result.transportError = reply->errorString();
    else if (reply->error() != QNetworkReply::NoError && reply->error() < QNetworkReply::ContentAccessDenied)
        result.transportError = reply->errorString(); // the answer broke off
    reply->deleteLater();
    return result;
}

ServiceReply ServiceProcess::admin(const QString& path, const QJsonObject& body) const
{
    return send("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

bool ServiceProcess::revokeDevice(const QString& deviceId) const
{
    // The device and fault helpers report true only for a 200 answer.
    return admin(QStringLiteral("/__admin/revoke"), {{QStringLiteral("device_id"), deviceId}}).status == 200;
}

bool ServiceProcess::restoreDevice(const QString& deviceId) const
{
    return admin(QStringLiteral("/__admin/restore"), {{QStringLiteral("device_id"), deviceId}}).status == 200;
}

bool ServiceProcess::addFault(const QJsonObject& fault) const
{
    return admin(QStringLiteral("/__admin/fault"), fault).status == 200;
}

bool ServiceProcess::resetFaults() const
{
    return admin(QStringLiteral("/__admin/reset-faults")).status == 200;
}

QString ServiceProcess::login(const QString& login, const QString& deviceId) const
{
    QList<QPair<QByteArray, QByteArray>> headers;
    // X-Device-ID is sent only when a device id is given.
    if (!deviceId.isEmpty())
        headers.append({QByteArrayLiteral("X-Device-ID"), deviceId.toUtf8()});
    const ServiceReply reply =
        send("POST", QStringLiteral("/api/v1/auth/login"),
             QJsonDocument(QJsonObject{{QStringLiteral("login"), login},
                                       {QStringLiteral("password"), m_demoPassword},
                                       {QStringLiteral("device_name"), QStringLiteral("Orsel Desktop Client")}})
                 .toJson(QJsonDocument::Compact),
             headers);
    // The token is read from data.token. A refused login, a body that is not JSON or a missing
    // field all give an empty string.
    return reply.object().value(QStringLiteral("data")).toObject().value(QStringLiteral("token")).toString();
}
