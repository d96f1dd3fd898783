#include "sync/LocalRows.h"

#include "attendance/AttendanceLocalRows.h"
#include "cash/CashLocalRows.h"
#include "pedagogy/PedagogyLocalRows.h"

void registerLocalRowLinks()
{
    registerAttendanceLocalRows();
    registerCashLocalRows();
    registerPedagogyLocalRows();
}
