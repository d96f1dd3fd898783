#pragma once

#include <QJsonObject>
#include <QString>

#include <expected>
#include <optional>

class SqliteConnection;

// The pupil-account actions sent by the cash office: families' promises, overpayment settlements and
// Wave receipts, applied once per entity id and kept per device.
namespace accountactions {

struct Action
{
    QString deviceId;
    QString clientMutationId;
    QString entityType;
    QString entityId;
    QString action;
    QJsonObject payload;
};

QString schemaSql();
// None when the action is not one of these; otherwise the result, or the French reason of a refusal.
// Throws DbFailure on a database failure.
std::optional<std::expected<QJsonObject, QString>> apply(SqliteConnection& db, const Action& action);
// Adds "payment_promises", "overpayment_settlements" and "wave_deposits" to a pupil's admin record.
void describe(SqliteConnection& db, const QString& studentId, QJsonObject& student);

} // namespace accountactions
