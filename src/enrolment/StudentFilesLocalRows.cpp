#include "enrolment/StudentFilesLocalRows.h"

#include "sync/LocalRows.h"

void registerStudentFilesLocalRows()
{
    // A receipt number is spent once per workstation: it names the payment alone.
    LocalRowLink payment;
    payment.table = QStringLiteral("offline_payments");
    payment.keys = {{QStringLiteral("receipt_number"), QStringLiteral("receipt_number")}};
    payment.syncedColumn = QStringLiteral("status");
    payment.syncedValue = QStringLiteral("SYNCED");
    LocalRows::registerLink(QStringLiteral("finance"), QStringLiteral("OFFLINE_PAYMENT"), payment);
}
