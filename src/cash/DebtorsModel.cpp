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
    auto rows = m_db.select(QStringLiteral(
        "SELECT s.id AS student_id, s.first_name, s.last_name, c.name AS class_name, b.balance "
        "FROM student_balances b JOIN students s ON s.id = b.student_id JOIN classes c ON c.id = s.class_id "
        "WHERE b.balance < $1 ORDER BY b.balance ASC, s.last_name, s.first_name"),
        {0});
    if (!rows) {
        qCWarning(lcCashRegister).noquote() << "Erreur chargement débiteurs:" << rows.error().message;
        return std::unexpected(rows.error());
    }
    m_rows.clear();
    m_total = 0;
    int rank = 0;
    for (const DbRow& row : std::as_const(*rows)) {
        const double owed = std::abs(row.value("balance").toDouble());
        m_rows.append({{QStringLiteral("rank"), ++rank},
                       {QStringLiteral("student_id"), row.value("student_id")},
                       {QStringLiteral("first_name"), row.value("first_name")},
                       {QStringLiteral("last_name"), row.value("last_name")},
                       {QStringLiteral("class_name"), row.value("class_name")},
                       {QStringLiteral("balance"), row.value("balance")},
                       {QStringLiteral("owed"), owed}});
        m_total += owed;
    }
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
