#pragma once

#include "workspace/RouteTable.h"

// The school-life record forms: "/infirmerie", "/sorties-anticipees", "/signalement", "/conges",
// "/demandes-raf", "/internat".
QList<Route> schoolLifeRoutes();
