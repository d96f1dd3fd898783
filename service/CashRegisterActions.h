#pragma once

#include <QJsonObject>
#include <QString>

#include <expected>

class SqliteConnection;

// The cash register's two actions: petty-cash movements and daily closures, applied and kept per
// device and user, once per entity id.
namespace cashregister {

struct Action
{
    QString clientMutationId;
    QString entityId;
    QString action; // "CREATE_CASH_MOVEMENT" or "CLOSE_CASH_REGISTER"
    QJsonObject payload;
};

bool handles(const QString& action);
// The result to answer, or the French reason of a refusal. Throws DbFailure on a database failure.
std::expected<QJsonObject, QString> apply(SqliteConnection& db, const Action& action, const QString& deviceId,
                                          qint64 userId);

} // namespace cashregister
