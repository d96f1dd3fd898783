#pragma once

#include <QJsonObject>
#include <QString>

#include <expected>

class ServiceServer;
class SqliteConnection;
namespace httplib {
class Server;
}

// The school-life records (infirmary visits, early departures, reports, leave requests, RAF requests,
// boarding checks, re-entry tickets, teacher replacements, delegations, book loans and their return,
// calendar events, notices, canteen and bus taps, supply hand-overs) and
// absence justifications pushed by the desktops: checked,
// kept once each under the desktop's record id, and, for a justification, applied to the roll call.
namespace schoollife {

struct Entry
{
    QString entityType;
    QString action;
    QString entityId;
    QJsonObject payload;
    qint64 userId = 0; // the token's user
    QString deviceId;
};

// Whether this pair is one of those handled here.
bool handles(const QString& entityType, const QString& action);
// The row's result, or the French reason it is refused. Runs inside the push's transaction.
std::expected<QJsonObject, QString> apply(SqliteConnection& db, const Entry& entry);

// GET /__admin/records?type=, /__admin/events, /__admin/school-records and
// /__admin/attendances?student_id= (loopback only).
void registerAdminRoutes(httplib::Server& server, ServiceServer& service);

} // namespace schoollife
