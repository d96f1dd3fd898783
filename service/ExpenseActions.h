#pragma once

class ServiceServer;
namespace httplib {
class Server;
}

// The school's expense claims: the list the accounts office reads and the approval of a submitted
// claim, applied at once; GET /__admin/depenses lists what the service holds.
namespace expenseactions {
void registerRoutes(httplib::Server& http, ServiceServer& service);
}
