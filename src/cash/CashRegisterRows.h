#pragma once

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcCashRegister)

// What the cash-register views share: how a local row stands with the service, and the answer of a form.
namespace CashRegister {

enum class SyncState { Waiting, Sent, Refused };

// From the row's flag and whether its outbox entry was refused (and not sent again since).
SyncState syncState(bool synced, bool refused);
// "✅" sent, "⏳" waiting, "⚠️" refused by the service (LocalRows' marks).
QString syncMark(SyncState state);

// The answer of a petty-cash or closure submission: a text beginning with "✅" is a success.
struct FormResult
{
    bool recorded = false;
    QString message;
    bool isSuccess() const { return message.startsWith(QStringLiteral("✅")); }
};

} // namespace CashRegister
