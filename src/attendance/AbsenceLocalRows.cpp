#include "attendance/AbsenceLocalRows.h"

#include "sync/LocalRows.h"

void registerAbsenceLocalRows()
{
    LocalRowLink ticket;
    ticket.table = QStringLiteral("offline_billets_reprise");
    ticket.keys = {{QStringLiteral("id"), QStringLiteral("entity_id")}};
    LocalRows::registerLink(QStringLiteral("billet_reprise"), QStringLiteral("CREATE_BILLET_REPRISE"), ticket);

    // A justification stands for the pupil's justified rows of that day: once the service has it, the
    // pull may bring them back. The payload has no status member, so the status always matches
    // "JUSTIFIED", and a row marked again meanwhile (another status) stays as it is.
    LocalRowLink justified;
    justified.table = QStringLiteral("attendances");
    justified.keys = {{QStringLiteral("student_id"), QStringLiteral("student_id")},
                      {QStringLiteral("date"), QStringLiteral("date")},
                      {QStringLiteral("status"), QStringLiteral("statut")}};
    justified.absentValues.insert(QStringLiteral("status"), QStringLiteral("JUSTIFIED"));
    LocalRows::registerLink(QStringLiteral("attendance_justification"), QStringLiteral("JUSTIFY_ATTENDANCE"),
                            justified);
}
