#pragma once

#include "store/DbService.h"
#include "ui/PrintDocument.h"

#include <QList>
#include <QObject>
#include <QString>

// Receipts of one payment method.
struct MethodTotal
{
    QString method;
    double total = 0;
    qint64 count = 0;
};

// The till's position of "/tresorerie-locale", all periods together: receipts by method, petty-cash
// withdrawals, the theoretical net and the number of closures.
class TreasuryModel final : public QObject
{
    Q_OBJECT
public:
    explicit TreasuryModel(DbService& db, QObject* parent = nullptr);

    // On failure the previous figures stay.
    DbResult<void> load();
    const QList<MethodTotal>& methods() const { return m_methods; }
    double totalReceived() const { return m_received; }
    double withdrawals() const { return m_withdrawals; }
    // Money put into the till does not enter it.
    double net() const { return m_received - m_withdrawals; }
    qint64 closureCount() const { return m_closures; }
    // The position as a printed document: the three figures, then the receipts by method.
    PrintDocument document(const QString& schoolName) const;

Q_SIGNALS:
    void changed();

private:
    DbService& m_db;
    QList<MethodTotal> m_methods;
    double m_received = 0;
    double m_withdrawals = 0;
    qint64 m_closures = 0;
};
