#pragma once

#include "workspace/RouteTable.h"

// The cash register's views: "/journal-caisse", "/mouvements-caisse", "/cloture-caisse", "/tresorerie-locale".
QList<Route> cashRegisterRoutes();
