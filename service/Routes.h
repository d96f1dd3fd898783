#pragma once

class ServiceServer;
namespace httplib {
class Server;
}

// Each file registers the routes of one area of the interface.
void registerAuthRoutes(httplib::Server& http, ServiceServer& service);      // 4.1, 4.3
void registerWorkspaceRoutes(httplib::Server& http, ServiceServer& service); // 4.2, 4.4
void registerSyncRoutes(httplib::Server& http, ServiceServer& service);      // 3.2, 3.3, 7.1
void registerSiteRoutes(httplib::Server& http, ServiceServer& service);      // site pages and portal
void registerReleaseRoutes(httplib::Server& http, ServiceServer& service);   // updater endpoint, packages
void registerDashboardRoutes(httplib::Server& http, ServiceServer& service); // 5.1
void registerCashierRoutes(httplib::Server& http, ServiceServer& service);   // 7.2
void registerAdminRoutes(httplib::Server& http, ServiceServer& service);     // /__admin switches
void registerDocumentVerificationRoutes(httplib::Server& http, ServiceServer& service); // /v/<kind>/<n>/<digest>
