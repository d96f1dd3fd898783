/*
 * Defines the cash-register logging category and maps a row's flags to a SyncState and its mark.
 */
#include "cash/CashRegisterRows.h"

#include "sync/LocalRows.h"

Q_LOGGING_CATEGORY(lcCashRegister, "korvane.cash.register")

CashRegister::SyncState CashRegister::syncState(bool synced, bool refused)
{
    // Refused is checked first, so a row flagged both synced and refused reads as refused.
    if (refused)
        return SyncState::Refused;
    return synced ? SyncState::Sent : SyncState::Waiting;
}

QString CashRegister::syncMark(SyncState state)
{
    return LocalRows::syncMark(state == SyncState::Sent, state == SyncState::Refused);
}
