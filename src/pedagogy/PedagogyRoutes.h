#pragma once

#include "workspace/RouteTable.h"

// The pedagogy views: "/pedagogie", "/examens", "/bulletins", "/certificats", "/conseils-classe",
// "/cahier-texte", "/plan-classe", "/emargement", "/fiche-classe". None checks the role: the menu decides.
QList<Route> pedagogyRoutes();
