#pragma once

#include "cash/CashRegisterRows.h"
#include "store/DbService.h"

#include <QList>
#include <QObject>
#include <QString>

class SyncService;

// One petty-cash movement as the list shows it.
struct CashMovement
{
    QString id;
    QString type; // "retrait" or "depot"
    double amount = 0;
    QString motif;
    QString beneficiaire; // empty when none
    QString createdAt;    // UTC text as stored
    CashRegister::SyncState sync = CashRegister::SyncState::Waiting;
};

// Petty cash of "/mouvements-caisse": the latest movements, their two sums, and the recording of one movement.
class PettyCashModel final : public QObject
{
    Q_OBJECT
public:
    PettyCashModel(DbService& db, SyncService& sync, QObject* parent = nullptr);

    static constexpr int listedCount = 20;
    static constexpr int shortestMotif = 5;
    static QString withdrawal() { return QStringLiteral("retrait"); }
    static QString deposit() { return QStringLiteral("depot"); }
    // "Décaissement" / "Apport"
    static QString typeLabel(const QString& type);
    // Characters as a reader counts them: an accent typed as a combining mark counts once.
    static int visibleLength(const QString& text);

    // The 20 most recent movements; on failure the previous list stays.
    DbResult<void> load();
    const QList<CashMovement>& movements() const { return m_movements; }
    double recentWithdrawals() const;
    double recentDeposits() const;

    // Checks, records the movement and its outbox entry together, then reloads the list.
    CashRegister::FormResult record(const QString& type, const QString& amountText, const QString& motif,
                                    const QString& beneficiaire);

Q_SIGNALS:
    void changed();

private:
    DbService& m_db;
    SyncService& m_sync;
    QList<CashMovement> m_movements;
};
