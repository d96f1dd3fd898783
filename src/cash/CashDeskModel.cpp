/*
 * Runs the offline cash desk. loadCashDesk reads the pupils with a negative balance and the ten
 * latest offline payments, then loadReceiptBook reads the stored receipt book. When online, it
 * asks SyncService for a new book if the current one is spent or wants a top-up.
 * recordOfflinePayment checks the pupil, amount and method, then spends the book's current number
 * and signature in one recordChange call with the mutation request, and starts a reload. m_busy
 * refuses a payment while another is being recorded, m_allocating keeps a single book request in
 * flight, and without a book payments are refused as Blocked.
 */
#include "cash/CashDeskModel.h"

#include "host/platform/Clock.h"
#include "sync/LocalRows.h"
#include "sync/SyncService.h"
#include "ui/Format.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

#include <cmath>

Q_LOGGING_CATEGORY(lcCashDesk, "korvane.cash")

namespace {

// Largest amount a double (the REAL column, the JSON number) holds exactly.
constexpr qint64 kLargestExactAmount = 9007199254740991;
} // namespace

QString Debtor::choiceLabel() const
{
    // Debtors' balances are negative, so abs shows what remains owed: a balance of -15000 is
    // labelled with 15000.
    return firstName + QLatin1Char(' ') + lastName + QStringLiteral(" (Reste : ") +
           Format::formatFcfa(std::abs(balance)) + QLatin1Char(')');
}

CashDeskModel::CashDeskModel(DbService& db, SyncService& sync, OnlineFlag isOnline, QObject* parent)
    : QObject(parent), m_db(db), m_sync(sync), m_isOnline(std::move(isOnline))
{
}

QString CashDeskModel::blockedMessage()
{
    return QStringLiteral(
        "⚠️ OPÉRATION BLOQUÉE (Sécurité Bancaire) : Votre carnet à souches virtuel est épuisé ou "
        "inexistant. Veuillez connecter la machine à Internet au moins une fois pour pré-allouer un "
        "carnet sécurisé.");
}

QString CashDeskModel::confirmationMessage(qint64 number)
{
    return QStringLiteral("Paiement enregistré hors-ligne (Reçu #%1). Il sera synchronisé dès le retour d'Internet.")
        .arg(number);
}

std::optional<qint64> CashDeskModel::parseAmount(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Accepts 1 to 16 ASCII digits with no sign, space or decimal point, up to
    // kLargestExactAmount, so the double in the request holds the amount exactly. For example,
    // "1500" → 1500, while "0", "-5" and "1 500" give none.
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

ChoiceList CashDeskModel::debtorChoices() const
{
    ChoiceList choices;
    for (const Debtor& debtor : m_debtors)
        choices.append({debtor.id, debtor.choiceLabel()});
    return choices;
}

void CashDeskModel::setBusy(bool busy)
{
    // Emits only on an actual change, so a repeated setBusy(false) stays silent.
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

QCoro::Task<void> CashDeskModel::loadCashDesk()
{
    // The inner join leaves out pupils with no student_balances row; only balances below zero are
    // listed, by last then first name.
    auto debtors = m_db.select(
        QStringLiteral("SELECT s.id AS id, s.first_name AS first_name, s.last_name AS last_name, b.balance AS balance "
                       "FROM students s JOIN student_balances b ON b.student_id = s.id WHERE b.balance < 0 "
                       "ORDER BY s.last_name, s.first_name"));
    // On a read error the previous debtor list is kept and only a warning is logged; the receipts
    // are still read.
    if (!debtors) {
        qCWarning(lcCashDesk).noquote() << "Erreur de chargement local :" << debtors.error().message;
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
        qCWarning(lcCashDesk).noquote() << "Erreur de chargement local :" << receipts.error().message;
    } else {
        m_receipts.clear();
        for (const DbRow& row : std::as_const(*receipts))
            m_receipts.append({row.value("receipt_number").toLongLong(), row.value("amount").toDouble(),
                               textOf(row.value("method")), textOf(row.value("status")),
                               textOf(row.value("created_at"))});
    }
    Q_EMIT changed();
    // The book is loaded after changed(), so the lists show before any allocation request is
    // awaited.
    co_await loadReceiptBook();
}

QCoro::Task<void> CashDeskModel::loadReceiptBook()
{
    auto stored = ReceiptBook::read(m_db);
    if (!stored) {
        // Without a readable book no number can be trusted: payments stay blocked.
        qCWarning(lcCashDesk).noquote() << "Erreur de chargement local :" << stored.error().message;
        // Dropping the book makes recordOfflinePayment answer Blocked until a later load reads a
        // usable one.
        m_book.reset();
        Q_EMIT changed();
        co_return;
    }
    if (*stored && (*stored)->isUsable()) {
        m_book = *stored;
        Q_EMIT changed();
        // A usable book that wants a top-up stays in use while the next one is requested.
        if (m_book->wantsTopUp() && m_isOnline()) {
            const bool alive = co_await allocateFreshBook();
            // allocateFreshBook returns false only when the model was destroyed during the
            // request, so nothing more is emitted then.
            if (alive)
                Q_EMIT changed();
        }
        co_return;
    }
    m_book.reset();
    // The spent book is not shown as usable while the next one is asked for.
    Q_EMIT changed();
    // Offline the desk stays without a book, so payments remain blocked until a later load runs
    // online.
    if (m_isOnline()) {
        const bool alive = co_await allocateFreshBook();
        if (!alive)
            co_return;
    }
    // Emitted again after the request, so the view picks up a book if one was allocated.
    Q_EMIT changed();
}

QCoro::Task<bool> CashDeskModel::allocateFreshBook()
{
    // One request at a time: a payment taken while a book is on its way does not ask again.
    if (m_allocating)
        co_return true;
    m_allocating = true;
    // The QPointer detects a model deleted during the await. After that no member may be touched,
    // m_allocating included.
    QPointer<CashDeskModel> self(this);
    const bool allocated = co_await m_sync.allocateReceiptBook();
    if (!self)
        co_return false;
    m_allocating = false;
    if (allocated) {
        // The book is re-read from the store and kept only if the read succeeds and the book is
        // usable; otherwise m_book stays as it was.
        if (auto fresh = ReceiptBook::read(m_db); fresh && *fresh && (*fresh)->isUsable())
            m_book = *fresh;
    }
    co_return true;
}


QCoro::Task<PaymentResult> CashDeskModel::recordOfflinePayment(QString pupilId, QString amountText, QString method)
{
    // A missing pupil or amount gives a default-constructed PaymentResult, apart from the
    // InvalidAmount outcome for bad digits.
    if (pupilId.isEmpty() || amountText.trimmed().isEmpty())
        co_return PaymentResult{};
    const auto amount = parseAmount(amountText);
    if (!amount)
        co_return PaymentResult{PaymentResult::Outcome::InvalidAmount, 0, {}};
    // An unknown method falls back to the first entry of methods() instead of refusing the
    // payment.
    if (!methods().contains(method))
        method = methods().first();
    if (m_busy)
        co_return PaymentResult{PaymentResult::Outcome::Busy, 0, {}};
    if (!m_book)
        co_return PaymentResult{PaymentResult::Outcome::Blocked, 0, {}};

    setBusy(true);
    // A desk opened before the sync re-keyed the pupil still offers the local id.
    if (m_db.connection()) {
        // When the id cannot be resolved, the id passed in is used as it is.
        if (auto resolved = LocalRows::resolvePupilId(*m_db.connection(), pupilId); resolved)
            pupilId = *resolved;
    }
    // The number and signature are copied before the write, so the request and the spent row carry
    // the same values.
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
        m_sync.recordChange([&]() { return ReceiptBook::spend(m_db, number, signature, pupilId, *amount, method); }, request);
    if (!recorded) {
        qCWarning(lcCashDesk).noquote() << "Erreur lors de l'encaissement :" << recorded.error().message;
        setBusy(false);
        co_return PaymentResult{PaymentResult::Outcome::Failed, 0, recorded.error().message};
    }
    // The receipt shows at once; a next book, when one is due, is asked for in the background (a slow
    // service must not hold the cash desk).
    auto reloading = loadCashDesk();
    // Busy clears as soon as the payment is committed, without waiting for the reload task.
    setBusy(false);
    co_return PaymentResult{PaymentResult::Outcome::Recorded, number, {}};
}
