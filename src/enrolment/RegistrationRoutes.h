#pragma once

#include "workspace/RouteTable.h"

// The registration wizard's three steps and the head's class confirmation.
QList<Route> registrationRoutes();
// "/dossiers", the student files (every signed-in user; the home of roles without one).
QList<Route> studentFileRoutes();
