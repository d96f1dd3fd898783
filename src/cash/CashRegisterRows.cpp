#include "cash/CashRegisterRows.h"

Q_LOGGING_CATEGORY(lcCashRegister, "korvane.cash.register")

QString CashRegister::syncMark(SyncState state)
{
    switch (state) {
    case SyncState::Sent:
        return QStringLiteral("✅");
    case SyncState::Refused:
        return QStringLiteral("⚠️");
    case SyncState::Waiting:
        break;
    }
    return QStringLiteral("⏳");
}

CashRegister::SyncState CashRegister::syncState(bool synced, bool refused)
{
    if (synced)
        return SyncState::Sent;
    return refused ? SyncState::Refused : SyncState::Waiting;
}

QString CashRegister::refusedExpression(const char* entityType, const char* rowIdColumn)
{
    // The status index finds the few refused entries; the second test lets a copy sent again speak for it.
    // The CASE keeps the costly second look (over every synced entry) for the rare refused row.
    return QStringLiteral("(CASE WHEN EXISTS (SELECT 1 FROM offline_mutations f WHERE f.status = 'FAILED' AND "
                          "f.entity_type = '%1' AND f.entity_id = %2) THEN NOT EXISTS (SELECT 1 FROM "
                          "offline_mutations w WHERE w.status = 'PENDING' AND w.entity_type = '%1' "
                          "AND w.entity_id = %2) AND NOT EXISTS (SELECT 1 FROM offline_mutations s WHERE "
                          "s.status = 'SYNCED' AND s.entity_type = '%1' AND s.entity_id = %2) ELSE 0 END)")
        .arg(QLatin1String(entityType), QLatin1String(rowIdColumn));
}
