/*
 * Registers with LocalRows how two kinds of cash-register outbox entry find their local rows: cash
 * movements and closures. Each is found by pairing its table's id column with the entry's
 * entity_id.
 */
#include "cash/CashRegisterLocalRows.h"

#include "sync/LocalRows.h"

void registerCashRegisterLocalRows()
{
    LocalRowLink movement;
    movement.table = QStringLiteral("offline_cash_movements");
    movement.keys = {{QStringLiteral("id"), QStringLiteral("entity_id")}};
    LocalRows::registerLink(QStringLiteral("cash_movement"), QStringLiteral("CREATE_CASH_MOVEMENT"), movement);

    LocalRowLink closure;
    closure.table = QStringLiteral("offline_cash_closures");
    closure.keys = {{QStringLiteral("id"), QStringLiteral("entity_id")}};
    LocalRows::registerLink(QStringLiteral("cash_closure"), QStringLiteral("CLOSE_CASH_REGISTER"), closure);
}
