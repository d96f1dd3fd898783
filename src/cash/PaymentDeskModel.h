#pragma once

#include "cash/ReceiptBook.h"
#include "ui/Choice.h"
#include "ui/PrintDocument.h"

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
    QString className;
    bool localOnly = false; // registered here, not yet known to the service: no school number yet
    // "Nom Prénom · 6e A · MAT-3F2A9C (Reste : 12 500 FCFA)": homonyms told apart by class and number.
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
        Ignored,           // no pupil or no amount: nothing happens
        InvalidAmount,     // not a whole number from 1 to the maximum: refused before anything runs
        NeedsConfirmation, // more than the pupil owes: the question is asked before anything runs
        Busy,          // a payment is already being recorded
        Blocked,       // no usable receipt book
        Failed,        // a write failed: nothing was recorded
        Recorded,
    };
    Outcome outcome = Outcome::Ignored;
    qint64 receiptNumber = 0;
    QString error;
    // What the form shows: the refusal of an invalid amount, or the question to confirm.
    QString message;
};

// The payment desk of "/finances": debtors, last receipts, the receipt book and the offline payment.
class PaymentDeskModel final : public QObject
{
    Q_OBJECT
public:
    using OnlineFlag = std::function<bool()>;
    // takesPayments: the user's role takes payments, so opening the view prepares a receipt book;
    // for anyone else a book is asked for only when a payment is about to be taken.
    PaymentDeskModel(DbService& db, SyncService& sync, OnlineFlag isOnline, bool takesPayments,
                     QObject* parent = nullptr);

    static QString blockedMessage();
    static QString failureMessage() { return QStringLiteral("Erreur lors de l'enregistrement de l'encaissement."); }
    // "hors-ligne" only when it is: online the payment is on its way to the service already.
    static QString confirmationMessage(qint64 number, bool online);
    static QStringList methods()
    {
        return {QStringLiteral("ESPECES"), QStringLiteral("MOBILE_MONEY"), QStringLiteral("CHEQUE")};
    }
    // "Le montant dépasse le reste à payer (140 000 FCFA). Encaisser 150 000 FCFA ?"
    static QString overDebtQuestion(double remaining, qint64 amount);

    // Debtors, then the last receipts, then the receipt book.
    QCoro::Task<void> loadCashDesk();
    QCoro::Task<void> loadReceiptBook();
    // overDebtConfirmed: the cashier has said yes to taking more than the pupil owes.
    QCoro::Task<PaymentResult> recordOfflinePayment(QString pupilId, QString amountText, QString method,
                                                    bool overDebtConfirmed = false);

    const QList<Debtor>& debtors() const { return m_debtors; }
    ChoiceList debtorChoices() const;
    const QList<LocalReceipt>& receipts() const { return m_receipts; }
    const std::optional<ReceiptBookState>& book() const { return m_book; }

    // Who issues the printed receipts: the school's name on top, the service's site root for the
    // verification code.
    void setReceiptIssuer(QString schoolName, QString siteRoot);
    // The receipt of a payment taken here, ready to print, with its verification code.
    DbResult<PrintDocument> receiptDocument(qint64 receiptNumber) const;
    bool isBusy() const { return m_busy; }
    bool isOnline() const { return m_isOnline(); }

Q_SIGNALS:
    void changed();
    void busyChanged(bool busy);

private:
    // Asks the service for a new book and keeps it when usable; false when the model is gone meanwhile.
    QCoro::Task<bool> allocateFreshBook();
    void setBusy(bool busy);

    DbService& m_db;
    SyncService& m_sync;
    OnlineFlag m_isOnline;
    bool m_takesPayments;
    QString m_schoolName;
    QString m_siteRoot;
    QList<Debtor> m_debtors;
    QList<LocalReceipt> m_receipts;
    std::optional<ReceiptBookState> m_book;
    bool m_busy = false;
    bool m_allocating = false;
};
