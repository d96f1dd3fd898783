#pragma once

#include "workspace/RouteTable.h"

// The cashier's desk: "/caissiere" and its four online views.
QList<Route> cashierRoutes();
