#pragma once

#include "workspace/RouteTable.h"

// The follow-ups of the roll call: "/justifications", "/billets-reprise".
QList<Route> absenceRoutes();
