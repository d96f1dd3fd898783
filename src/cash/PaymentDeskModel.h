#pragma once

#include "cash/ReceiptBook.h"
#include "ui/Choice.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DbService;
class SyncService;

// A pupil who still owes money (negative balance).
struct Debtor
{
    QString id;
    QString firstName;
    QString lastName;
    double balance = 0;
    // "Prénom Nom (Reste : 12 500 FCFA)"
    QString choiceLabel() const;
};

// One payment taken on this workstation.
struct LocalReceipt
{
    qint64 number = 0;
    double amount = 0;
    QString method;
    QString status;
    QString createdAt; // UTC text as stored
};

struct PaymentResult
{
    enum class Outcome {
        Ignored,       // no pupil or no amount: nothing happens
        InvalidAmount, // not a whole number from 1 upward: refused before anything runs
        Busy,          // a payment is already being recorded
        Blocked,       // no usable receipt book
        Failed,        // a write failed: nothing was recorded
        Recorded,
    };
    Outcome outcome = Outcome::Ignored;
    qint64 receiptNumber = 0;
    QString error;
};

// The payment desk of "/finances": debtors, last receipts, the receipt book and the offline payment.
class PaymentDeskModel final : public QObject
{
    Q_OBJECT
public:
    using OnlineFlag = std::function<bool()>;
    PaymentDeskModel(DbService& db, SyncService& sync, OnlineFlag isOnline, QObject* parent = nullptr);

    static QString blockedMessage();
    static QString failureMessage() { return QStringLiteral("Erreur lors de l'enregistrement de l'encaissement."); }
    static QString confirmationMessage(qint64 number);
    static QStringList methods()
    {
        return {QStringLiteral("ESPECES"), QStringLiteral("MOBILE_MONEY"), QStringLiteral("CHEQUE")};
    }
    // A whole amount from 1 upward, typed as digits only; none for anything else.
    static std::optional<qint64> parseAmount(const QString& text);

    // Debtors, then the last receipts, then the receipt book.
    QCoro::Task<void> loadCashDesk();
    QCoro::Task<void> loadReceiptBook();
    QCoro::Task<PaymentResult> recordOfflinePayment(QString pupilId, QString amountText, QString method);

    const QList<Debtor>& debtors() const { return m_debtors; }
    ChoiceList debtorChoices() const;
    const QList<LocalReceipt>& receipts() const { return m_receipts; }
    const std::optional<ReceiptBookState>& book() const { return m_book; }
    bool isBusy() const { return m_busy; }

Q_SIGNALS:
    void changed();
    void busyChanged(bool busy);

private:
    // Asks the service for a new book and keeps it when usable; false when the model is gone meanwhile.
    QCoro::Task<bool> allocateFreshBook();
    void setBusy(bool busy);
    DbResult<void> writePayment(qint64 number, const QString& signature, const QString& pupilId, qint64 amount,
                                const QString& method);

    DbService& m_db;
    SyncService& m_sync;
    OnlineFlag m_isOnline;
    QList<Debtor> m_debtors;
    QList<LocalReceipt> m_receipts;
    std::optional<ReceiptBookState> m_book;
    bool m_busy = false;
};
