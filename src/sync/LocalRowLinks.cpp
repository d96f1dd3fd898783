#include "sync/LocalRows.h"

#include "attendance/AttendanceLocalRows.h"
#include "cash/CashLocalRows.h"

void registerLocalRowLinks()
{
    registerAttendanceLocalRows();
    registerCashLocalRows();
}
