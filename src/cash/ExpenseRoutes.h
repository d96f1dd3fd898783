#pragma once

#include "workspace/RouteTable.h"

// "/depenses": the school's expense claims (no role check: the service refuses).
QList<Route> expenseRoutes();
