#pragma once

#include "store/DbService.h"

#include <QString>

#include <optional>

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
} // namespace ReceiptBook
