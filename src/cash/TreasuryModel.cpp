/*
 * Loads the till's totals from the offline tables and renders them as a printable position. load()
 * runs both queries before touching any member, so on an error the earlier figures stay and
 * changed() is not emitted. document() only reads the stored figures, so it prints whatever the
 * last successful load() produced.
 */
#include "cash/TreasuryModel.h"

#include "cash/CashRegisterRows.h"
#include "ui/Format.h"

TreasuryModel::TreasuryModel(DbService& db, QObject* parent) : QObject(parent), m_db(db) {}

DbResult<void> TreasuryModel::load()
{
    // Logs the error and returns the same DbError, so the caller sees what the query reported.
    auto fail = [](const DbError& error) -> DbResult<void> {
        qCWarning(lcCashRegister).noquote() << "Erreur chargement trésorerie:" << error.message;
        return std::unexpected(error);
    };
    auto methods = m_db.select(QStringLiteral("SELECT method, TOTAL(amount) AS total, COUNT(*) AS n "
                                              "FROM offline_payments GROUP BY method ORDER BY method"));
    if (!methods)
        return fail(methods.error());
    // Both subqueries always return exactly one row, and TOTAL() gives 0.0 when there are no
    // withdrawals, so value(0) below always has its columns. Only movements of type 'retrait' are
    // counted.
    auto others = m_db.select(QStringLiteral(
        "SELECT (SELECT TOTAL(amount) FROM offline_cash_movements WHERE type = 'retrait') AS withdrawals, "
        "(SELECT COUNT(*) FROM offline_cash_closures) AS closures"));
    if (!others)
        return fail(others.error());
    m_methods.clear();
    m_received = 0;
    for (const DbRow& row : std::as_const(*methods)) {
        m_methods.append({row.value("method").toString(), row.value("total").toDouble(), row.value("n").toLongLong()});
        // The grand total is the sum of the per-method totals, so it always matches the rows
        // shown: 120000 and 30000 give 150000.
        m_received += m_methods.last().total;
    }
    m_withdrawals = others->value(0).value("withdrawals").toDouble();
    m_closures = others->value(0).value("closures").toLongLong();
    Q_EMIT changed();
    return {};
}

PrintDocument TreasuryModel::document(const QString& schoolName) const
{
    const auto fcfa = [](double amount) { return Format::groupedAmount(amount) + QStringLiteral(" FCFA"); };
    PrintDocument document;
    document.schoolName = schoolName;
    document.title = QStringLiteral("Position de trésorerie locale");
    document.paragraph(
        QStringLiteral("Position financière globale, encaissements ventilés et solde théorique du coffre hors-ligne."));
    document.pairs({{QStringLiteral("Total Encaissé (Toutes voies)"), fcfa(m_received)},
                    {QStringLiteral("Total Décaissements (Petite Caisse)"), fcfa(m_withdrawals)},
                    {QStringLiteral("Solde Net Théorique"), fcfa(net())},
                    {QStringLiteral("Clôtures"), QStringLiteral("%1 clôtures de caisse opérées").arg(m_closures)}});
    document.heading(QStringLiteral("Ventilation des encaissements par canal :"));
    PrintTable table;
    table.headers = {QStringLiteral("Canal"), QStringLiteral("Montant"), QStringLiteral("Transactions")};
    table.rightAligned = {1, 2};
    qint64 count = 0;
    for (const MethodTotal& method : m_methods) {
        table.rows.append({method.method, Format::groupedAmount(method.total) + QStringLiteral(" F"),
                           QStringLiteral("%1 transaction(s)").arg(method.count)});
        // The count in the totals row is summed here from the method counts; load() does not store
        // it.
        count += method.count;
    }
    table.totals = {QStringLiteral("Total"), Format::groupedAmount(m_received) + QStringLiteral(" F"),
                    QStringLiteral("%1 transaction(s)").arg(count)};
    document.table(std::move(table));
    return document;
}
