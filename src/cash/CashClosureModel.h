#pragma once

#include "cash/CashRegisterRows.h"
#include "store/DbService.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>

class SyncService;

// The cashier's count: five numbers of notes and the coins' amount, as typed.
struct ClosureCount
{
    static constexpr std::array<qint64, 5> noteValues{10000, 5000, 2000, 1000, 500};
    static constexpr int noteDigits = 7;
    static constexpr int coinDigits = 12;

    std::array<QString, 5> notes; // in the order of noteValues
    QString coins;

    // Live total: each field read as the integer part of what is typed, empty as 0.
    qint64 liveTotal() const;
    // Whole numbers >= 0 in every field (digits only, notes up to 7, coins up to 12); none otherwise.
    std::optional<qint64> exactTotal() const;
};

// One recorded closure as the history shows it.
struct CashClosure
{
    QString id;
    QString dateJour;
    double totalSysteme = 0;
    double totalDeclare = 0;
    double ecart = 0;
    QString commentaire;
    CashRegister::SyncState sync = CashRegister::SyncState::Waiting;
};

// The daily closure of "/cloture-caisse": the day and its receipts total fixed at opening, the count,
// the gap, and the recording of one closure.
class CashClosureModel final : public QObject
{
    Q_OBJECT
public:
    CashClosureModel(DbService& db, SyncService& sync, QObject* parent = nullptr);

    static constexpr int historyCount = 10;
    // "Parfait (Zéro écart)", "Surplus" or "Déficit".
    static QString gapVerdict(double gap);
    // The gap card: French grouping, "+" when positive, then " F".
    static QString gapCardText(double gap);
    // The history column: no grouping, "+" when positive, then " F".
    static QString gapColumnText(double gap);

    // Fixes the day (today, UTC) and its receipts total, and reads the history.
    void open();
    QString day() const { return m_day; }
    double systemTotal() const { return m_systemTotal; }
    const QList<CashClosure>& history() const { return m_history; }
    DbResult<void> loadHistory();

    // Checks the count and the comment, records the closure and its outbox entry together, reloads the history.
    CashRegister::FormResult close(const ClosureCount& count, const QString& comment);

Q_SIGNALS:
    void changed();

private:
    DbService& m_db;
    SyncService& m_sync;
    QString m_day;
    double m_systemTotal = 0;
    QList<CashClosure> m_history;
};
