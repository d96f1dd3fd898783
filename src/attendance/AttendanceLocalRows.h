#pragma once

// How roll-call entries find their marks (see LocalRows).
void registerAttendanceLocalRows();
