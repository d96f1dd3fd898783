#pragma once

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcCashRegister)

// What the cash-register views share: how a local row stands with the service, and the answer of a form.
namespace CashRegister {

enum class SyncState { Waiting, Sent, Refused };

// "✅" sent, "⏳" waiting, "⚠️" refused by the service.
QString syncMark(SyncState state);
// From the row's flag and whether its outbox entry was refused (and not sent again since).
SyncState syncState(bool synced, bool refused);

// SQL expression, true when the entry of `entityType` recorded for the row whose id is `rowIdColumn` was
// refused and no copy of it waits or went through since. Both arguments are the code's own constants.
QString refusedExpression(const char* entityType, const char* rowIdColumn);

// The answer of a petty-cash or closure submission: a text beginning with "✅" is a success.
struct FormResult
{
    bool recorded = false;
    QString message;
    bool isSuccess() const { return message.startsWith(QStringLiteral("✅")); }
};

} // namespace CashRegister
