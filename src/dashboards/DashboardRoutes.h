#pragma once

#include "workspace/RouteTable.h"

// "/pilotage", "/strategie" and "/suivi-pedagogique".
QList<Route> dashboardRoutes();
