#pragma once

#include "store/DbService.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class SyncService;

// The receipt book the service issued to this workstation, as held in sync_metadata.
struct ReceiptBookState
{
    qint64 current = 0;
    qint64 end = 0;
    QString signature;

    // Numbers still available, the current one included.
    qint64 remaining() const { return end - current + 1; }
    bool isUsable() const { return current <= end; }
    // Five or fewer numbers left: time to ask for a new book while the network is up.
    bool wantsTopUp() const { return remaining() <= 5; }
    bool operator==(const ReceiptBookState&) const = default;
};

namespace ReceiptBook {
inline QString currentKey()
{
    return QStringLiteral("receipt_current");
}
inline QString endKey()
{
    return QStringLiteral("receipt_end");
}
inline QString signatureKey()
{
    return QStringLiteral("receipt_signature");
}

// The stored book: none when receipt_current or receipt_end is missing or not a base-10 integer
// (the signature is empty when its key is missing). The book may be exhausted.
DbResult<std::optional<ReceiptBookState>> read(DbService& db);

// The book a payment may spend: the stored one when usable (topped up first, online, when five or
// fewer numbers remain), else a new one when online. None: payments are blocked.
QCoro::Task<std::optional<ReceiptBookState>> usable(DbService& db, SyncService& sync, bool online);

// Spends `number` on one payment: the offline_payments row, the balance credit and the counter
// advance, in that order. Run inside the outbox transaction: the number must still be the book's
// next one under the write lock, or nothing is written.
DbResult<void> spend(DbService& db, qint64 number, const QString& signature, const QString& pupilId, qint64 amount,
                     const QString& method);
} // namespace ReceiptBook
