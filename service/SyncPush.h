#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class SqliteConnection;

// The push: every outbox row is recorded once under its client_mutation_id; the rows
// the service understands change its data (pupils, payments, roll calls, contacts), the others
// are kept as received. A refused row is answered in mutation_results, never by failing the push.
namespace syncpush {

struct Caller
{
    qint64 userId = 0;
    QString deviceId;
};

struct Outcome
{
    QJsonObject results; // client_mutation_id → result
    int applied = 0;
    int stored = 0;
    int rejected = 0;
    int duplicates = 0;
};

// Checks the shape of the whole body before anything is written; throws HttpError 422.
void validate(const QJsonArray& rows);
// Applies the rows in one transaction. Throws DbFailure on a database failure (nothing kept).
Outcome apply(SqliteConnection& db, const QJsonArray& rows, const Caller& caller);

} // namespace syncpush
