/*
 * Keeps the payment desk's state as read from the local database: pupils with a negative balance,
 * the ten newest local receipts, and the receipt book whose current number and signature the next
 * payment spends. loadCashDesk refreshes the two lists, emits changed, then awaits
 * loadReceiptBook, which may ask the sync service for a fresh book through allocateFreshBook.
 * recordOfflinePayment checks the form values, makes sure a book is held, then hands the spend and
 * its mutation to SyncService::recordChange and reloads the desk. The busy flag refuses a second
 * payment while one is being written, and m_allocating lets only one book request run at a time.
 */
#include "cash/PaymentDeskModel.h"

#include "host/platform/Clock.h"
#include "store/SqliteConnection.h"
#include "sync/LocalRows.h"
#include "sync/SyncService.h"
#include "ui/Amount.h"
#include "ui/Format.h"
#include "ui/VerificationCode.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

#include <cmath>

Q_LOGGING_CATEGORY(lcPaymentDesk, "korvane.cash")

QString Debtor::choiceLabel() const
{
    QString label = lastName + QLatin1Char(' ') + firstName;
    if (!className.isEmpty())
        label += QStringLiteral(" · ") + className;
    // Pupils registered only on this workstation have no school number yet, so the label leaves it
    // out.
    if (!localOnly)
        label += QStringLiteral(" · ") + Format::schoolNumber(id);
    // Debtor balances are negative, so a balance of -12500 shows as a remainder of 12 500 FCFA.
    return label + QStringLiteral(" (Reste : ") + Format::formatFcfa(std::abs(balance)) + QLatin1Char(')');
}

PaymentDeskModel::PaymentDeskModel(DbService& db, SyncService& sync, OnlineFlag isOnline, bool takesPayments,
                                   QObject* parent)
    : QObject(parent), m_db(db), m_sync(sync), m_isOnline(std::move(isOnline)), m_takesPayments(takesPayments)
{
}

QString PaymentDeskModel::blockedMessage()
{
    return QStringLiteral(
        "⚠️ OPÉRATION BLOQUÉE (Sécurité Bancaire) : Votre carnet à souches virtuel est épuisé ou "
        "inexistant. Veuillez connecter la machine à Internet au moins une fois pour pré-allouer un "
        "carnet sécurisé.");
}

QString PaymentDeskModel::confirmationMessage(qint64 number, bool online)
{
    if (online)
        return QStringLiteral("Paiement enregistré (Reçu #%1). Il est transmis au service.").arg(number);
    return QStringLiteral("Paiement enregistré hors-ligne (Reçu #%1). Il sera synchronisé dès le retour d'Internet.")
        .arg(number);
}

void PaymentDeskModel::setReceiptIssuer(QString schoolName, QString siteRoot)
{
    m_schoolName = std::move(schoolName);
    m_siteRoot = std::move(siteRoot);
}

DbResult<PrintDocument> PaymentDeskModel::receiptDocument(qint64 receiptNumber) const
{
    // The payment is found by its receipt number. If several local rows carry that number, the one
    // with the highest id is used. The LEFT JOINs keep the payment even when the pupil or class
    // row is missing, leaving those names empty.
    auto rows = m_db.select(
        QStringLiteral("SELECT p.student_id AS student_id, p.amount AS amount, p.method AS method, "
                       "p.created_at AS created_at, s.first_name AS first_name, s.last_name AS last_name, "
                       "c.name AS class_name FROM offline_payments p LEFT JOIN students s ON s.id = p.student_id "
                       "LEFT JOIN classes c ON c.id = s.class_id WHERE p.receipt_number = $1 ORDER BY p.id DESC LIMIT 1"),
        {double(receiptNumber)});
    if (!rows)
        return std::unexpected(rows.error());
    if (rows->isEmpty())
        return std::unexpected(DbError{QStringLiteral("reçu #%1 introuvable sur ce poste").arg(receiptNumber)});
    const DbRow& row = rows->first();
    const QString pupilId = textOf(row.value("student_id"));
    // The amount is stored as a real and rounded to the nearest whole franc, so 12499.6 gives
    // 12500. The verification address and the printed amount both use this value.
    const qint64 amount = qint64(std::llround(row.value("amount").toDouble()));
    const QString method = textOf(row.value("method"));
    const QString number = QString::number(receiptNumber);

    PrintDocument document;
    document.schoolName = m_schoolName;
    document.title = QStringLiteral("Reçu de paiement N° ") + number;
    // Without a site root there is no verification address, and so no hint paragraph further down.
    if (!m_siteRoot.isEmpty())
        document.verificationAddress = VerificationCode::receiptAddress(m_siteRoot, receiptNumber, pupilId, amount, method);
    // A timestamp that does not parse leaves the Date line empty rather than failing the receipt.
    const QDateTime at = QDateTime::fromString(textOf(row.value("created_at")), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString pupil = (textOf(row.value("first_name")) + QLatin1Char(' ') + textOf(row.value("last_name"))).trimmed();
    // When neither name is known, for instance because the pupil row is absent, the raw pupil id
    // is printed instead.
    QList<QPair<QString, QString>> lines{
        {QStringLiteral("Élève"), pupil.isEmpty() ? pupilId : pupil},
    };
    if (const QString className = textOf(row.value("class_name")); !className.isEmpty())
        lines.append({QStringLiteral("Classe"), className});
    lines.append({QStringLiteral("Montant"), Format::formatFcfa(double(amount))});
    lines.append({QStringLiteral("Moyen de paiement"), Format::paymentMethodLabel(method)});
    lines.append({QStringLiteral("Date"), at.isValid() ? at.toString(QStringLiteral("dd/MM/yyyy HH:mm")) : QString()});
    document.pairs(lines);
    if (!document.verificationAddress.isEmpty())
        document.paragraph(VerificationCode::receiptHint(document.verificationAddress));
    return document;
}

QString PaymentDeskModel::overDebtQuestion(double remaining, qint64 amount)
{
    return QStringLiteral("Le montant dépasse le reste à payer (%1). Encaisser %2 ?")
        .arg(Format::formatFcfa(remaining), Format::formatFcfa(double(amount)));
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
    // Only a real change emits busyChanged, so listeners hear each transition once.
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

QCoro::Task<void> PaymentDeskModel::loadCashDesk()
{
    // Only negative balances are read, so a pupil who has paid in full drops out of the picker on
    // the next reload.
    auto debtors = m_db.select(
        QStringLiteral("SELECT s.id AS id, s.first_name AS first_name, s.last_name AS last_name, b.balance AS balance, "
                       "s.is_local_only AS local_only, c.name AS class_name "
                       "FROM students s JOIN student_balances b ON b.student_id = s.id "
                       "LEFT JOIN classes c ON c.id = s.class_id WHERE b.balance < 0 "
                       "ORDER BY s.last_name, s.first_name, s.id"));
    // On a failed read the previous debtor list is kept and the error is only logged; the receipts
    // and the book still load.
    if (!debtors) {
        qCWarning(lcPaymentDesk).noquote() << "Erreur de chargement local :" << debtors.error().message;
    } else {
        m_debtors.clear();
        for (const DbRow& row : std::as_const(*debtors))
            m_debtors.append({textOf(row.value("id")), textOf(row.value("first_name")), textOf(row.value("last_name")),
                              row.value("balance").toDouble(), textOf(row.value("class_name")),
                              row.value("local_only").toInt() == 1});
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
    // changed is emitted before the book is read, so the lists show without waiting for a possible
    // network request.
    Q_EMIT changed();
    co_await loadReceiptBook();
}

QCoro::Task<void> PaymentDeskModel::loadReceiptBook()
{
    auto stored = ReceiptBook::read(m_db);
    // The outer result says whether the read worked and the inner optional says whether a book
    // exists. Only a failed read is logged.
    if (!stored) {
        // Without a readable book no number can be trusted: payments stay blocked.
        qCWarning(lcPaymentDesk).noquote() << "Erreur de chargement local :" << stored.error().message;
        m_book.reset();
        Q_EMIT changed();
        co_return;
    }
    // Only a role that takes payments spends numbers by opening the view: anyone else would leave
    // a book unused and a gap in the numbering.
    const bool mayAllocate = m_takesPayments && m_isOnline();
    // A usable book is shown at once. When it asks for a top-up and allocation is allowed, a new
    // one is fetched, and changed is emitted again only if the model still exists.
    if (*stored && (*stored)->isUsable()) {
        m_book = *stored;
        Q_EMIT changed();
        if (m_book->wantsTopUp() && mayAllocate) {
            const bool alive = co_await allocateFreshBook();
            if (alive)
                Q_EMIT changed();
        }
        co_return;
    }
    m_book.reset();
    // The spent book is not shown as usable while the next one is asked for.
    Q_EMIT changed();
    // When allocation is not allowed, no book is held and a payment will ask for one itself.
    if (mayAllocate) {
        const bool alive = co_await allocateFreshBook();
        if (!alive)
            co_return;
    }
    // Emitted whether or not a book arrived, so the view shows the final state either way.
    Q_EMIT changed();
}

QCoro::Task<bool> PaymentDeskModel::allocateFreshBook()
{
    // One request at a time: a payment taken while a book is on its way does not ask again, it waits
    // for that book (the view opening asks for one as the cashier starts typing).
    QPointer<PaymentDeskModel> self(this);
    // While another call is allocating, this one polls every 20 ms until that call ends, without
    // asking the service again. The caller then reads m_book as the other call left it.
    if (m_allocating) {
        while (self && m_allocating)
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        co_return bool(self);
    }
    m_allocating = true;
    const bool allocated = co_await m_sync.allocateReceiptBook();
    // The model may have been destroyed during the request; no member is touched until the
    // QPointer has been checked.
    if (!self)
        co_return false;
    // The flag is cleared before the book is read, so waiting callers are released even when no
    // book comes back.
    m_allocating = false;
    if (allocated) {
        // A book is kept only when the read succeeds, finds one and that one is usable; otherwise
        // m_book is left unchanged. The true returned here means only that the model survived.
        if (auto fresh = ReceiptBook::read(m_db); fresh && *fresh && (*fresh)->isUsable())
            m_book = *fresh;
    }
    co_return true;
}

QCoro::Task<PaymentResult> PaymentDeskModel::recordOfflinePayment(QString pupilId, QString amountText, QString method,
                                                                   bool overDebtConfirmed)
{
    // An empty pupil or a blank amount gives Ignored, so pressing the button on an empty form does
    // nothing.
    if (pupilId.isEmpty() || amountText.trimmed().isEmpty())
        co_return PaymentResult{};
    const auto amount = Amount::parse(amountText);
    if (!amount)
        co_return PaymentResult{PaymentResult::Outcome::InvalidAmount, 0, {}, Amount::problemMessage(amount.error())};
    // An unknown method code falls back to the first one, ESPECES.
    if (!methods().contains(method))
        method = methods().first();
    // Busy is tested before the over-debt question, so a second click during a write gets Busy
    // rather than a dialog.
    if (m_busy)
        co_return PaymentResult{PaymentResult::Outcome::Busy, 0, {}, {}};
    // With no book and no connection, no book can be fetched, so the payment is refused at once.
    // When online, it goes on and a book is requested further down.
    if (!m_book && !m_isOnline())
        co_return PaymentResult{PaymentResult::Outcome::Blocked, 0, {}, {}};
    if (!overDebtConfirmed) {
        // A pupil missing from the debtors owes nothing as far as this workstation knows.
        double remaining = 0;
        for (const Debtor& debtor : std::as_const(m_debtors)) {
            if (debtor.id == pupilId)
                remaining = std::abs(debtor.balance);
        }
        // For example, a debtor at -140000 paying 150000 gives a remaining of 140000 and
        // NeedsConfirmation. The view asks the cashier and calls again with overDebtConfirmed set,
        // which skips this test.
        if (double(*amount) > remaining)
            co_return PaymentResult{PaymentResult::Outcome::NeedsConfirmation, 0, {},
                                    overDebtQuestion(remaining, *amount)};
    }

    // Busy is set before the possible book request, so a submit arriving while the request is in
    // flight is refused.
    setBusy(true);
    QPointer<PaymentDeskModel> self(this);
    if (!m_book) {
        // The payment is about to be taken: now a book is worth its numbers.
        const bool alive = co_await allocateFreshBook();
        if (!alive)
            co_return PaymentResult{};
        // Allocation brought no usable book: busy is cleared, changed lets the view redraw, and
        // Blocked is returned.
        if (!m_book) {
            setBusy(false);
            Q_EMIT changed();
            co_return PaymentResult{PaymentResult::Outcome::Blocked, 0, {}, {}};
        }
    }
    // A desk opened before the sync re-keyed the pupil still offers the local id.
    if (m_db.connection()) {
        if (auto resolved = LocalRows::resolvePupilId(*m_db.connection(), pupilId); resolved)
            pupilId = *resolved;
    }
    // The number and signature are copied here, so the spent row and the mutation carry the same
    // pair whatever happens to m_book afterwards.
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
    // A failed write gives Failed with the database message, and busy is cleared so the cashier
    // can try again.
    if (!recorded) {
        qCWarning(lcPaymentDesk).noquote() << "Erreur lors de l'encaissement :" << recorded.error().message;
        setBusy(false);
        co_return PaymentResult{PaymentResult::Outcome::Failed, 0, recorded.error().message, {}};
    }
    // The receipt shows at once; a next book, when one is due, is asked for in the background (a slow
    // service must not hold the cash desk).
    auto reloading = loadCashDesk();
    setBusy(false);
    co_return PaymentResult{PaymentResult::Outcome::Recorded, number, {}, {}};
}
