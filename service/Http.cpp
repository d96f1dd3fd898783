/*
 * Reads requests and writes answers for the service's routes over cpp-httplib. Handlers call fail
 * to throw an HttpError with a status, a message and extra members. objectBody and textField turn
 * a body into checked values and refuse bad input through fail. The send functions set the status
 * and content type of a response.
 */
#include "Http.h"

#include "Json.h"

#include <QUrl>

namespace http {

// Never returns: the thrown HttpError unwinds the handler, so code after a failed check does not
// run.
void fail(int status, const QString& message, QJsonObject extra)
{
    throw HttpError(status, message, std::move(extra));
}

void sendJsonText(httplib::Response& res, std::string body, int status)
{
    res.status = status;
    res.set_content(std::move(body), "application/json; charset=utf-8");
}

void sendJson(httplib::Response& res, const QJsonObject& body, int status)
{
    sendJsonText(res, json::bytes(body), status);
}

void sendError(httplib::Response& res, int status, const QString& message, const QJsonObject& extra)
{
    // Copied first so that success and message, inserted next, replace any members of the same
    // name in extra.
    QJsonObject body = extra;
    body.insert(QStringLiteral("success"), false);
    body.insert(QStringLiteral("message"), message);
    sendJson(res, body, status);
}

void sendHtml(httplib::Response& res, const QString& html, int status)
{
    res.status = status;
    res.set_content(html.toStdString(), "text/html; charset=utf-8");
}

QJsonObject objectBody(const httplib::Request& req, bool allowEmpty)
{
    // A body of only spaces or newlines counts as empty, so it gives {} when allowEmpty is set
    // instead of a parse error.
    const QByteArray trimmed = QByteArray::fromStdString(req.body).trimmed();
    if (trimmed.isEmpty()) {
        if (allowEmpty)
            return {};
        fail(400, QStringLiteral("Corps de requête JSON invalide : la requête est vide."));
    }
    const auto document = json::parse(req.body);
    if (!document)
        fail(400, QStringLiteral("Corps de requête JSON invalide."));
    // Valid JSON that is not an object, such as [1] or 5, gets its own message.
    if (!document->isObject())
        fail(400, QStringLiteral("Corps de requête JSON invalide : un objet est attendu."));
    return document->object();
}

QString header(const httplib::Request& req, const char* name)
{
    return QString::fromStdString(req.get_header_value(name)).trimmed();
}

QString param(const httplib::Request& req, const char* name)
{
    return QString::fromStdString(req.get_param_value(name));
}

QString textField(const QJsonObject& body, const QString& name, const QString& label, bool required)
{
    const QJsonValue value = body.value(name);
    // A missing member and an explicit null are treated alike: 422 with errors {name:
    // "obligatoire"} when required, otherwise an empty text.
    if (value.isUndefined() || value.isNull()) {
        if (required)
            fail(422, QStringLiteral("Le champ « %1 » est obligatoire.").arg(label),
                 QJsonObject{{QStringLiteral("errors"), QJsonObject{{name, QStringLiteral("obligatoire")}}}});
        return {};
    }
    if (!value.isString())
        fail(422, QStringLiteral("Le champ « %1 » doit être un texte.").arg(label),
             QJsonObject{{QStringLiteral("errors"), QJsonObject{{name, QStringLiteral("texte attendu")}}}});
    const QString text = value.toString();
    // Trimming only serves this test; the text is returned with its surrounding spaces.
    if (required && text.trimmed().isEmpty())
        fail(422, QStringLiteral("Le champ « %1 » est obligatoire.").arg(label),
             QJsonObject{{QStringLiteral("errors"), QJsonObject{{name, QStringLiteral("obligatoire")}}}});
    return text;
}

bool isLoopback(const httplib::Request& req)
{
    const std::string& a = req.remote_addr;
    return a == "127.0.0.1" || a == "::1" || a == "::ffff:127.0.0.1" || a.rfind("127.", 0) == 0;
}

QString siteRoot(const httplib::Request& req, const QString& scheme)
{
    QString host = header(req, "Host");
    if (host.isEmpty())
        host = QStringLiteral("%1:%2").arg(QString::fromStdString(req.local_addr)).arg(req.local_port);
    return scheme + QStringLiteral("://") + host;
}

// Encodes every byte outside letters, digits and - . _ ~, so "a b&c" becomes "a%20b%26c".
QString urlEncode(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace http
