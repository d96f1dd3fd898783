#pragma once

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>

class SqliteConnection;

// The figures of the steering dashboards and the cashier's desk, each computed from the tables at
// the time of the request, so that one figure agrees wherever it is shown.
namespace deskfigures {

QJsonObject cashDashboard(SqliteConnection& db, const QDate& today);
QJsonArray registrationsToCollect(SqliteConnection& db);
QJsonObject absentDebtors(SqliteConnection& db, const QDate& today);
QJsonObject waveDeposits(SqliteConnection& db);

QJsonObject pilotage(SqliteConnection& db, const QDate& today);
QJsonObject strategique(SqliteConnection& db, const QDate& today);
QJsonObject pedagogieSuivi(SqliteConnection& db, const QDate& today);

// GET /me/today: the open office instructions addressed to the caller's role.
QJsonObject today(SqliteConnection& db, const QString& role, int limit);

} // namespace deskfigures
