#pragma once

#include "workspace/RouteTable.h"

// The offline payment view "/finances".
QList<Route> cashRoutes();
