#pragma once

#include <QString>

class ServiceServer;
class SqliteConnection;
struct ServiceOptions;
namespace httplib {
class Server;
}

// The school's back-to-school desk: pre-registration files checked document by document, their
// category, the pupil's details and the class proposal. Each request is applied at once;
// GET /__admin/preinscriptions/{id} shows a file with its documents as received.
namespace preinscriptiondesk {

QString schemaSql();
// About forty files of school 1 over the seven levels, file 1 in order.
void seed(SqliteConnection& db, const ServiceOptions& options);
void registerRoutes(httplib::Server& http, ServiceServer& service);

} // namespace preinscriptiondesk
