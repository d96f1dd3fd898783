/*
 * Counts the rows of the diagnostic tables and the pending outbox mutations, with one COUNT(*)
 * query each, read through the column alias "count".
 */
#include "store/LocalCounts.h"

const QStringList& countedLocalTables()
{
    static const QStringList tables{
        "students",        "classes",           "employees",          "student_balances",
        "offline_payments", "offline_signalements", "offline_conges",   "offline_exam_results",
        "schedules",       "offline_cash_movements", "payment_deadlines", "school_events",
        "offline_wave_deposits", "school_supplies", "offline_cahier_texte", "offline_book_loans",
        "offline_internat_pointages"};
    return tables;
}

QList<TableCount> countLocalTables(DbService& db)
{
    QList<TableCount> counts;
    for (const QString& table : countedLocalTables()) {
        auto rows = db.select(QStringLiteral("SELECT COUNT(*) as count FROM ") + table);
        // A failed count, such as a table absent from this file, only drops that table, so the
        // result can hold fewer entries than countedLocalTables().
        if (!rows)
            continue;
        counts.append({table, rows->isEmpty() ? 0 : rows->constFirst().value("count").toLongLong()});
    }
    return counts;
}

DbResult<qint64> countPendingMutations(DbService& db)
{
    auto rows = db.select(QStringLiteral("SELECT COUNT(*) as count FROM offline_mutations WHERE status = 'PENDING'"));
    if (!rows)
        return std::unexpected(rows.error());
    // COUNT(*) returns one row, and the empty check only guards the read of constFirst().
    return rows->isEmpty() ? 0 : rows->constFirst().value("count").toLongLong();
}
