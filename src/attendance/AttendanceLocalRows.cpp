#include "attendance/AttendanceLocalRows.h"

#include "attendance/RollCall.h"
#include "sync/LocalRows.h"

void registerAttendanceLocalRows()
{
    // A mark is one pupil, date and period; a whole-day mark is sent without a period.
    LocalRowLink mark;
    mark.table = QStringLiteral("attendances");
    mark.keys = {{QStringLiteral("student_id"), QStringLiteral("entity_id")},
                 {QStringLiteral("date"), QStringLiteral("date")},
                 {QStringLiteral("creneau_id"), QStringLiteral("creneau_id")}};
    mark.absentValues.insert(QStringLiteral("creneau_id"), RollCall::dailyPeriod());
    mark.preferredMembers.insert(QStringLiteral("creneau_id"), QStringLiteral("creneau"));
    LocalRows::registerLink(QStringLiteral("attendance"), QStringLiteral("MARK_ATTENDANCE"), mark);
}
