#include "sync/LocalRows.h"

#include "attendance/AttendanceLocalRows.h"
#include "attendance/ClockInLocalRows.h"
#include "cash/CashLocalRows.h"

void registerLocalRowLinks()
{
    registerAttendanceLocalRows();
    registerClockInLocalRows();
    registerCashLocalRows();
}
