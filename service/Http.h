#pragma once

#include <httplib.h>

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <stdexcept>
#include <string>

// Answers and request reading shared by every route.
namespace http {

// A refusal with its status and French message; thrown by handlers, answered by the server as
// {"message": …} (plus the extra members) with that status.
struct HttpError : std::runtime_error
{
    HttpError(int status, QString message, QJsonObject extra = {})
        : std::runtime_error(message.toStdString()), status(status), message(std::move(message)),
          extra(std::move(extra))
    {
    }
    int status;
    QString message;
    QJsonObject extra;
};

[[noreturn]] void fail(int status, const QString& message, QJsonObject extra = {});

void sendJson(httplib::Response& res, const QJsonObject& body, int status = 200);
void sendJsonText(httplib::Response& res, std::string body, int status = 200);
void sendError(httplib::Response& res, int status, const QString& message, const QJsonObject& extra = {});
void sendHtml(httplib::Response& res, const QString& html, int status = 200);

// The body as a JSON object; an empty body counts as {} when allowed. Refuses anything else
// with 400 "Corps de requête JSON invalide.".
QJsonObject objectBody(const httplib::Request& req, bool allowEmpty = false);

QString header(const httplib::Request& req, const char* name);
QString param(const httplib::Request& req, const char* name);
// The text of a member; refuses with 422 when it is not a text or, when required, is empty.
QString textField(const QJsonObject& body, const QString& name, const QString& label, bool required = true);

bool isLoopback(const httplib::Request& req);
// The site root as the caller reached it ("http://127.0.0.1:8765").
QString siteRoot(const httplib::Request& req, const QString& scheme = QStringLiteral("http"));

// Percent-decoding of a query value is done by httplib; this encodes one for links.
QString urlEncode(const QString& text);

} // namespace http
