#include "cash/DebtorsModel.h"

#include "cash/CashRegisterRows.h"
#include "sync/SyncService.h"

#include <QCoroTask>

#include <cmath>

DebtorsModel::DebtorsModel(DbService& db, SyncService& sync, QObject* parent)
    : QObject(parent), m_db(db), m_sync(sync)
{
}

DbResult<void> DebtorsModel::load()
{
    QList<QVariantMap> debtors;
    double total = 0;
    // Thousands of debtors: read straight from the statement, one map per row (the table's).
    auto read = m_db.forEachRow(
        QStringLiteral("SELECT s.id, s.first_name, s.last_name, c.name, b.balance "
                       "FROM student_balances b JOIN students s ON s.id = b.student_id JOIN classes c ON c.id = s.class_id "
                       "WHERE b.balance < $1 ORDER BY b.balance ASC, s.last_name, s.first_name"),
        {0}, [&](const SqlStatement& row) {
            const double balance = row.real(4);
            const double owed = std::abs(balance);
            debtors.append({{QStringLiteral("rank"), int(debtors.size()) + 1},
                            {QStringLiteral("student_id"), row.text(0)},
                            {QStringLiteral("first_name"), row.text(1)},
                            {QStringLiteral("last_name"), row.text(2)},
                            {QStringLiteral("class_name"), row.text(3)},
                            {QStringLiteral("balance"), balance},
                            {QStringLiteral("owed"), owed}});
            total += owed;
        });
    if (!read) {
        qCWarning(lcCashRegister).noquote() << "Erreur chargement débiteurs:" << read.error().message;
        return std::unexpected(read.error());
    }
    m_rows = std::move(debtors);
    m_total = total;
    Q_EMIT changed();
    return {};
}

void DebtorsModel::refresh()
{
    // A second click while a cycle runs would only wait on the same cycle.
    if (m_refreshing)
        return;
    m_refreshing = true;
    Q_EMIT refreshingChanged(true);
    // The sync belongs to the interface; this page may be gone when it ends.
    QCoro::connect(m_sync.triggerSync(), this, [this](const SyncResult&) {
        (void)load();
        m_refreshing = false;
        Q_EMIT refreshingChanged(false);
    });
}
