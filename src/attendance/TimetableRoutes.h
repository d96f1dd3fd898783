#pragma once

#include "workspace/RouteTable.h"

// The timetable ("/emploi-du-temps", its grid, and the lesson, period, room and time-range editors,
// behind the edit guard) and the staff clock-in desk "/pointage".
QList<Route> timetableRoutes();
