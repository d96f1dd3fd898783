#include "attendance/ClockInLocalRows.h"

#include "sync/LocalRows.h"

void registerClockInLocalRows()
{
    // The entry names the employee, not the row: the day and the type pick the one clocking.
    LocalRowLink clocking;
    clocking.table = QStringLiteral("employee_attendances");
    clocking.keys = {{QStringLiteral("employee_id"), QStringLiteral("entity_id")},
                     {QStringLiteral("date"), QStringLiteral("date")},
                     {QStringLiteral("type"), QStringLiteral("type")}};
    LocalRows::registerLink(QStringLiteral("employee_attendance"), QStringLiteral("MARK_EMPLOYEE_ATTENDANCE"),
                            clocking);
}
