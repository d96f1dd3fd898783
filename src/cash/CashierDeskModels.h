#pragma once

#include "sync/ApiClient.h"
#include "ui/Amount.h"

#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>

#include <expected>
#include <optional>

// The four online views of the cashier's desk: three read-only lists loaded once from the
// service, and the registration payment ("Encaisser"). None checks a role: the service refuses.
namespace CashierDesk {

struct Row
{
    QString title;
    QString subtitle;
    QString value;      // amount on the right
    QString badge;      // registration status
    bool badgeHighlighted = false;
    QString link;       // route the row opens; empty: none

    bool operator==(const Row&) const = default;
};

enum class ListKind { Pending, Debtors, WaveSlips };

struct ListContent
{
    QString summary; // "Total restant dû : …", "Montant en attente de dépôt : …"; empty: none
    QList<Row> rows;
    QString emptyText; // shown when rows is empty
};

// The answer's `data` (or the answer itself) laid out as the view shows it. Anything of the wrong
// shape reads as missing: a list that is not a list is empty.
ListContent content(ListKind kind, const QJsonValue& answer);
// "Préinscrit", "Inscrit partiellement", "Inscrit totalement", any other code unchanged.
QString statusLabel(const QString& code);
// What a failed load shows: the delegation texts for a 403 of the debtors and Wave slips, else the
// service's message, else "Chargement impossible." (also when no answer came).
QString loadFailure(ListKind kind, const ApiError& error);
// What a failed payment shows: the service's message, else "Impossible d'enregistrer le paiement.".
QString paymentFailure(const ApiError& error);

QString title(ListKind kind);
QString subtitle(ListKind kind);
QString path(ListKind kind);

struct Choice
{
    QString code;
    QString label;
};
// In display order; the first is the default.
QList<Choice> paymentModes();
QList<Choice> paymentTargets();

// The pupil named by the route's ":eleveId": a whole number, else none.
std::optional<qint64> pupilId(const QString& routeValue);
// The amount typed in "Montant", read by the one amount parser ("15 000" included).
std::expected<qint64, Amount::Problem> amountOf(const QString& text);

} // namespace CashierDesk

// One read-only list, loaded once when the view opens. An answer arriving after the model has
// gone is dropped with it.
class CashierDeskList final : public QObject
{
    Q_OBJECT
public:
    enum class State { Loading, Failed, Ready };

    CashierDeskList(CashierDesk::ListKind kind, ApiClient& api, QObject* parent = nullptr);
    void load();

    CashierDesk::ListKind kind() const { return m_kind; }
    State state() const { return m_state; }
    QString error() const { return m_error; }
    const CashierDesk::ListContent& content() const { return m_content; }

Q_SIGNALS:
    void changed();

private:
    CashierDesk::ListKind m_kind;
    ApiClient& m_api;
    State m_state = State::Loading;
    QString m_error;
    CashierDesk::ListContent m_content;
};

// "Encaisser": one payment of one pupil, sent straight to the service. The idempotency key belongs
// to the payment, not to the press: a retry after a failure with the amount, mode and target
// unchanged sends the same key again, so a lost answer never makes the pupil pay twice; a success
// or a changed field makes a new one.
class CashierDeskPayment final : public QObject
{
    Q_OBJECT
public:
    // pupil: the route's ":eleveId" as typed in the address.
    CashierDeskPayment(ApiClient& api, QString pupil, QObject* parent = nullptr);

    void setAmount(const QString& text);
    void setMode(const QString& code);
    void setTarget(const QString& code);
    QString amount() const { return m_amount; }
    QString mode() const { return m_mode; }
    QString target() const { return m_target; }

    bool isBusy() const { return m_busy; }
    bool canSubmit() const { return !m_busy && !m_amount.trimmed().isEmpty(); }
    void submit();

    QString success() const { return m_success; }
    QString error() const { return m_error; }
    // The key the next submission would carry (for tests and logs); empty before the first.
    QString pendingKey() const { return m_key; }

    static QString invalidPupilText() { return QStringLiteral("Identifiant d'élève invalide."); }
    static QString invalidAmountText() { return QStringLiteral("Montant invalide."); }
    static QString successText() { return QStringLiteral("Paiement enregistré."); }

Q_SIGNALS:
    void changed();

private:
    QString fingerprint() const;

    ApiClient& m_api;
    QString m_pupil;
    QString m_amount;
    QString m_mode;
    QString m_target;
    bool m_busy = false;
    QString m_success;
    QString m_error;
    QString m_key;
    QString m_keyFingerprint; // the amount, mode and target the key was made for
};
