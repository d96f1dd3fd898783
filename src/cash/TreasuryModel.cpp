#include "cash/TreasuryModel.h"

#include "cash/CashRegisterRows.h"

TreasuryModel::TreasuryModel(DbService& db, QObject* parent) : QObject(parent), m_db(db) {}

DbResult<void> TreasuryModel::load()
{
    auto fail = [](const DbError& error) -> DbResult<void> {
        qCWarning(lcCashRegister).noquote() << "Erreur chargement trésorerie:" << error.message;
        return std::unexpected(error);
    };
    auto methods = m_db.select(QStringLiteral("SELECT method, TOTAL(amount) AS total, COUNT(*) AS n "
                                              "FROM offline_payments GROUP BY method ORDER BY method"));
    if (!methods)
        return fail(methods.error());
    auto others = m_db.select(QStringLiteral(
        "SELECT (SELECT TOTAL(amount) FROM offline_cash_movements WHERE type = 'retrait') AS withdrawals, "
        "(SELECT COUNT(*) FROM offline_cash_closures) AS closures"));
    if (!others)
        return fail(others.error());
    m_methods.clear();
    m_received = 0;
    for (const DbRow& row : std::as_const(*methods)) {
        m_methods.append({row.value("method").toString(), row.value("total").toDouble(), row.value("n").toLongLong()});
        m_received += m_methods.last().total;
    }
    m_withdrawals = others->value(0).value("withdrawals").toDouble();
    m_closures = others->value(0).value("closures").toLongLong();
    Q_EMIT changed();
    return {};
}
