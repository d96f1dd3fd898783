#include "sync/LocalRows.h"

#include "attendance/AttendanceLocalRows.h"
#include "cash/CashLocalRows.h"
#include "cash/CashRegisterLocalRows.h"

void registerLocalRowLinks()
{
    registerAttendanceLocalRows();
    registerCashLocalRows();
    registerCashRegisterLocalRows();
}
