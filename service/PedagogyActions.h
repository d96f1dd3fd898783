#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

class ServiceServer;
class SqliteConnection;
namespace httplib {
class Server;
}

// Marks, exam results, class councils, the lesson record and seating plans, applied to the service's
// tables. A refused entry writes nothing and says why in French.
namespace pedagogyactions {

struct Entry
{
    QString deviceId;
    QString clientMutationId;
    QString entityType;
    QString entityId;
    QString action;
    QJsonObject payload;
};

// The result of an entry this file owns ({"status": "applied"|"rejected", "message": …}); none for
// any other entry.
std::optional<QJsonObject> apply(SqliteConnection& db, const Entry& entry);

// The tables this file adds to the service's state.
QString schemaSql();

// GET /__admin/pedagogy (?class_id=…): marks, exam results, councils, lessons and seating.
void registerAdminRoutes(httplib::Server& http, ServiceServer& service);

} // namespace pedagogyactions
