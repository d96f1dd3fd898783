#pragma once

#include "Accounts.h"
#include "ServiceOptions.h"

#include <QDate>
#include <QJsonObject>
#include <QString>

class SqliteConnection;

// The stand-in's data behind the steering dashboards and the cashier's desk: expenses, the month's
// budget, payslips, SMS counters, term marks, Wave deposit slips, office instructions, incident
// reports, clock-in alerts, desk delegations, and the payments taken at the desk with their
// idempotency keys. Every dashboard figure is computed from these tables and the shared ones.
namespace desk {

QString schemaSql();

// Seeds the tables above for the demo school, and today's desk activity (Wave included), from a
// generator of its own so the rest of the school stays as it was.
void seed(SqliteConnection& db, const ServiceOptions& options);

// True when the user holds that desk delegation ("recouvrement", "wave").
bool holdsDelegation(SqliteConnection& db, qint64 userId, const QString& code);

// A payment at the desk: the body checked (422, nothing recorded), the key honoured (the same
// body replays the first answer, another body gets 409), the payment recorded with its mode,
// target and key, the pupil's balance moved and instalments settled by target ("auto":
// registration first). Throws http::HttpError for refusals; returns the answer and its status.
struct DeskAnswer
{
    int status = 201;
    QJsonObject body;
    bool replayed = false; // the first answer to this key, sent again
};
DeskAnswer collect(SqliteConnection& db, const Account& cashier, const QJsonObject& request,
                   const QString& deviceId);

// Keeps every POST /comptable/paiements received, answered or refused, faulted ones included.
void recordAttempt(SqliteConnection& db, qint64 userId, const QString& body, const QString& key, int status,
                   const QString& outcome);

} // namespace desk
