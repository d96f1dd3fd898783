#include "cash/PaymentDeskModel.h"

#include "host/platform/Clock.h"
#include "sync/SyncService.h"
#include "ui/Format.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

#include <cmath>

Q_LOGGING_CATEGORY(lcPaymentDesk, "korvane.cash")

namespace {
QString textOf(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

// Largest amount a double (the REAL column, the JSON number) holds exactly.
constexpr qint64 kLargestExactAmount = 9007199254740991;
} // namespace

QString Debtor::choiceLabel() const
{
    return firstName + QLatin1Char(' ') + lastName + QStringLiteral(" (Reste : ") +
           Format::formatFcfa(std::abs(balance)) + QLatin1Char(')');
}

PaymentDeskModel::PaymentDeskModel(DbService& db, SyncService& sync, OnlineFlag isOnline, QObject* parent)
    : QObject(parent), m_db(db), m_sync(sync), m_isOnline(std::move(isOnline))
{
}

QString PaymentDeskModel::blockedMessage()
{
    return QStringLiteral(
        "⚠️ OPÉRATION BLOQUÉE (Sécurité Bancaire) : Votre carnet à souches virtuel est épuisé ou "
        "inexistant. Veuillez connecter la machine à Internet au moins une fois pour pré-allouer un "
        "carnet sécurisé.");
}

QString PaymentDeskModel::confirmationMessage(qint64 number)
{
    return QStringLiteral("Paiement enregistré hors-ligne (Reçu #%1). Il sera synchronisé dès le retour d'Internet.")
        .arg(number);
}

std::optional<qint64> PaymentDeskModel::parseAmount(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 16)
        return std::nullopt;
    for (const QChar c : trimmed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const qint64 amount = trimmed.toLongLong();
    if (amount < 1 || amount > kLargestExactAmount)
        return std::nullopt;
    return amount;
}

ChoiceList PaymentDeskModel::debtorChoices() const
{
    ChoiceList choices;
    for (const Debtor& debtor : m_debtors)
        choices.append({debtor.id, debtor.choiceLabel()});
    return choices;
}

void PaymentDeskModel::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

QCoro::Task<void> PaymentDeskModel::loadCashDesk()
{
    auto debtors = m_db.select(
        QStringLiteral("SELECT s.id AS id, s.first_name AS first_name, s.last_name AS last_name, b.balance AS balance "
                       "FROM students s JOIN student_balances b ON b.student_id = s.id WHERE b.balance < 0 "
                       "ORDER BY s.last_name, s.first_name"));
    if (!debtors) {
        qCWarning(lcPaymentDesk).noquote() << "Erreur de chargement local :" << debtors.error().message;
    } else {
        m_debtors.clear();
        for (const DbRow& row : std::as_const(*debtors))
            m_debtors.append({textOf(row.value("id")), textOf(row.value("first_name")), textOf(row.value("last_name")),
                              row.value("balance").toDouble()});
    }
    // Receipts of the same second keep their insertion order, newest first.
    auto receipts = m_db.select(QStringLiteral("SELECT receipt_number, amount, method, status, created_at "
                                               "FROM offline_payments ORDER BY created_at DESC, id DESC LIMIT 10"));
    if (!receipts) {
        qCWarning(lcPaymentDesk).noquote() << "Erreur de chargement local :" << receipts.error().message;
    } else {
        m_receipts.clear();
        for (const DbRow& row : std::as_const(*receipts))
            m_receipts.append({row.value("receipt_number").toLongLong(), row.value("amount").toDouble(),
                               textOf(row.value("method")), textOf(row.value("status")),
                               textOf(row.value("created_at"))});
    }
    Q_EMIT changed();
    co_await loadReceiptBook();
}

QCoro::Task<void> PaymentDeskModel::loadReceiptBook()
{
    auto stored = ReceiptBook::read(m_db);
    if (!stored) {
        // Without a readable book no number can be trusted: payments stay blocked.
        qCWarning(lcPaymentDesk).noquote() << "Erreur de chargement local :" << stored.error().message;
        m_book.reset();
        Q_EMIT changed();
        co_return;
    }
    if (*stored && (*stored)->isUsable()) {
        m_book = *stored;
        Q_EMIT changed();
        if (m_book->wantsTopUp() && m_isOnline()) {
            const bool alive = co_await allocateFreshBook();
            if (alive)
                Q_EMIT changed();
        }
        co_return;
    }
    m_book.reset();
    if (m_isOnline()) {
        const bool alive = co_await allocateFreshBook();
        if (!alive)
            co_return;
    }
    Q_EMIT changed();
}

QCoro::Task<bool> PaymentDeskModel::allocateFreshBook()
{
    QPointer<PaymentDeskModel> self(this);
    const bool allocated = co_await m_sync.allocateReceiptBook();
    if (!self)
        co_return false;
    if (allocated) {
        if (auto fresh = ReceiptBook::read(m_db); fresh && *fresh && (*fresh)->isUsable())
            m_book = *fresh;
    }
    co_return true;
}

DbResult<void> PaymentDeskModel::writePayment(qint64 number, const QString& signature, const QString& pupilId,
                                           qint64 amount, const QString& method)
{
    // The number must still be the book's next one when the write lock is held: a second submission,
    // another window or an allocation in between would otherwise spend it twice.
    auto stored = ReceiptBook::read(m_db);
    if (!stored)
        return std::unexpected(stored.error());
    if (!*stored || (*stored)->current != number || (*stored)->signature != signature || !(*stored)->isUsable())
        return std::unexpected(DbError{QStringLiteral("le carnet à souches a changé depuis son chargement")});
    auto inserted = m_db.execute(QStringLiteral("INSERT INTO offline_payments (receipt_number, student_id, amount, "
                                                "method, status) VALUES ($1, $2, $3, $4, 'PENDING')"),
                                 {double(number), pupilId, double(amount), method});
    if (!inserted)
        return std::unexpected(inserted.error());
    auto credited =
        m_db.execute(QStringLiteral("UPDATE student_balances SET balance = balance + $1 WHERE student_id = $2"),
                     {double(amount), pupilId});
    if (!credited)
        return std::unexpected(credited.error());
    auto advanced = m_db.execute(QStringLiteral("UPDATE sync_metadata SET value = $1 WHERE key = $2"),
                                 {QString::number(number + 1), ReceiptBook::currentKey()});
    if (!advanced)
        return std::unexpected(advanced.error());
    return {};
}

QCoro::Task<PaymentResult> PaymentDeskModel::recordOfflinePayment(QString pupilId, QString amountText, QString method)
{
    if (pupilId.isEmpty() || amountText.trimmed().isEmpty())
        co_return PaymentResult{};
    const auto amount = parseAmount(amountText);
    if (!amount)
        co_return PaymentResult{PaymentResult::Outcome::InvalidAmount, 0, {}};
    if (!methods().contains(method))
        method = methods().first();
    if (m_busy)
        co_return PaymentResult{PaymentResult::Outcome::Busy, 0, {}};
    if (!m_book)
        co_return PaymentResult{PaymentResult::Outcome::Blocked, 0, {}};

    setBusy(true);
    const qint64 number = m_book->current;
    const QString signature = m_book->signature;
    const MutationRequest request{QStringLiteral("payment"), pupilId, QStringLiteral("CREATE_PAYMENT"),
                                  QJsonObject{
                                      {QStringLiteral("receipt_number"), double(number)},
                                      {QStringLiteral("signature"), signature},
                                      {QStringLiteral("amount"), double(*amount)},
                                      {QStringLiteral("method"), method},
                                      {QStringLiteral("created_at"), Clock::nowIsoUtc()},
                                  }};
    // Payment row, balance credit, counter advance and outbox entry commit together, in that order.
    auto recorded =
        m_sync.recordChange([&]() { return writePayment(number, signature, pupilId, *amount, method); }, request);
    if (!recorded) {
        qCWarning(lcPaymentDesk).noquote() << "Erreur lors de l'encaissement :" << recorded.error().message;
        setBusy(false);
        co_return PaymentResult{PaymentResult::Outcome::Failed, 0, recorded.error().message};
    }
    QPointer<PaymentDeskModel> self(this);
    co_await loadCashDesk();
    if (self)
        setBusy(false);
    co_return PaymentResult{PaymentResult::Outcome::Recorded, number, {}};
}
