#pragma once

// Registers the roll-call views: "/appel", "/appel/feuille", "/appel-creneau", "/appel-creneau/liste",
// "/appel-creneau/feuille".
void registerAttendanceRoutes();
