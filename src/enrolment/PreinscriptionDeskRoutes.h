#pragma once

#include "workspace/RouteTable.h"

// The back-to-school desk: "/educateur/rentree", its new file and one file. No role check: the
// service answers for what the user may see and do.
QList<Route> preinscriptionDeskRoutes();
