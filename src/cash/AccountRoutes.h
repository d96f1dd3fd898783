#pragma once

#include "workspace/RouteTable.h"

// Pupil accounts and the local cash books: "/debiteurs".
QList<Route> accountRoutes();
