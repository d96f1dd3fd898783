#pragma once

// Registers the timetable views ("/emploi-du-temps" and its grid, lesson, period, room and time
// range views) and the staff clock-in desk "/pointage".
void registerTimetableRoutes();
