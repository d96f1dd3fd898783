#pragma once

#include "store/DbService.h"

#include <QList>
#include <QObject>
#include <QString>

class SyncService;

// One payment deadline with its pupil and class, and the figures derived against today's UTC date.
struct ScheduleDeadline
{
    QString id;
    QString studentId;
    QString firstName;
    QString lastName;
    QString className;
    QString libelle;
    double amount = 0;
    double paid = 0; // a missing paid amount counts as 0
    QString dueDate; // YYYY-MM-DD
    bool overdue = false;
    double remainder() const { return amount - paid; }
    bool upcoming() const { return !overdue && paid < amount; }
};

// "/echeanciers": every deadline pulled from the service, due date first, and the families' promises.
class PaymentScheduleModel final : public QObject
{
    Q_OBJECT
public:
    enum class Filter { All, Overdue, Upcoming };
    struct Answer
    {
        bool ok = false;
        QString message;
    };

    PaymentScheduleModel(DbService& db, SyncService& sync, QObject* parent = nullptr);

    // On failure the previous rows stay and "Erreur chargement échéanciers:" is logged.
    DbResult<void> load();
    const QList<ScheduleDeadline>& deadlines() const { return m_deadlines; }
    QList<ScheduleDeadline> filtered(Filter filter) const;
    // Where the deadlines of a filter stand in deadlines(), in order (no copy of the deadlines).
    QList<qsizetype> shownIndexes(Filter filter) const;
    int overdueCount() const;
    double overdueRemainder() const;

    // The promise of the family behind one deadline: a row of offline_payment_promises and its
    // "RECORD_PAYMENT_PROMISE" entry in one transaction. The deadlines are not read again.
    Answer recordPromise(const ScheduleDeadline& deadline, const QString& date, const QString& amountText,
                         const QString& contact, const QString& note);

Q_SIGNALS:
    void changed();

private:
    DbService& m_db;
    SyncService& m_sync;
    QList<ScheduleDeadline> m_deadlines;
};

// How a promise's outbox entry finds its local row.
void registerPaymentScheduleLocalRows();
