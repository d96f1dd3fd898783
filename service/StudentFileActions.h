#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

class ServiceServer;
class SqliteConnection;
namespace httplib {
class Server;
}

// The head's class confirmation, the pupil's 360° context, and the checks of the pupils
// registered or changed on a workstation.
namespace studentfileactions {
QString schemaSql();
void registerRoutes(httplib::Server& http, ServiceServer& service);
// The refusal of a CREATE_STUDENT or UPDATE_CONTACT payload, in French; none when it may be applied.
std::optional<QString> refusalOf(const QString& action, const QJsonObject& payload);
} // namespace studentfileactions
