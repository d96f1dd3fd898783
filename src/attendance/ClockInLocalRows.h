#pragma once

// How a clock-in entry finds its employee_attendances row (the timetable's tables carry no sync flag).
void registerClockInLocalRows();
