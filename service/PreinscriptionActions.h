#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

class ServiceServer;
class SqliteConnection;
namespace httplib {
class Server;
}

// Families' pre-registration files: the level options, the family account check, the file sent
// online or by the push, and the Wave payment link. One rule set for both ways in.
namespace preinscriptionactions {

// The result of a "preinscription" entry ({"status": "applied"|"rejected", …}); none for any other
// entry. A refused entry has written nothing.
std::optional<QJsonObject> apply(SqliteConnection& db, const QString& entityType, const QString& action,
                                 const QJsonObject& payload);

// The payload text to keep in the push record: a pre-registration keeps no password.
QString recordedPayload(const QString& entityType, const QString& payloadText);

// The tables this file adds to the service's state.
QString schemaSql();

// The API routes, the demo Wave page and GET /__admin/preinscriptions.
void registerRoutes(httplib::Server& http, ServiceServer& service);

} // namespace preinscriptionactions
