#pragma once

#include "workspace/RouteTable.h"

// The pre-registration wizard's seven steps and its follow-up view.
QList<Route> preinscriptionRoutes();
