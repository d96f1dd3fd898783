#pragma once

#include "workspace/RouteTable.h"

// The roll calls: "/appel", "/appel/feuille", "/appel-creneau", "/appel-creneau/liste", "/appel-creneau/feuille".
QList<Route> attendanceRoutes();
