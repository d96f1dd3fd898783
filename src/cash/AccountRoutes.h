#pragma once

#include "workspace/RouteTable.h"

// Pupil accounts and the local cash books: "/debiteurs", "/echeanciers", "/trop-percus",
// "/depots-wave", "/releves-compte", "/duplicatas", "/grand-livre".
QList<Route> accountRoutes();
