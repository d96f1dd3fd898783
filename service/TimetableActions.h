#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

class ServiceServer;
class SqliteConnection;
namespace httplib {
class Server;
}

// The timetable entries (lessons, periods, rooms, class time ranges) and the staff clock-in,
// applied to the service's tables. Rows a device creates get service identifiers; the device's
// own identifier is remembered so that a later entry naming it reaches the same row.
namespace timetableactions {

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
// any other entry. A refused entry has written nothing.
std::optional<QJsonObject> apply(SqliteConnection& db, const Entry& entry);

// The tables this file adds to the service's state.
QString schemaSql();

// GET /__admin/timetable (lessons, periods, rooms, class modes, each with its origin) and
// GET /__admin/clockings (?device_id=…).
void registerAdminRoutes(httplib::Server& http, ServiceServer& service);

} // namespace timetableactions
