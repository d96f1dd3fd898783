/*
 * Holds the payment schedule: the deadlines of pupils attached to a class, read from the local
 * database, each flagged as overdue against today's UTC date. Views read the schedule through
 * filtered copies or lists of indexes, and through the count and unpaid total of overdue
 * deadlines. recordPromise checks a parent's payment promise, then hands its row insert and the
 * matching outbox mutation to SyncService::recordChange.
 */
#include "cash/PaymentScheduleModel.h"

#include "cash/CashRegisterRows.h"
#include "host/platform/Clock.h"
#include "sync/LocalRows.h"
#include "sync/Outbox.h"
#include "sync/SyncService.h"
#include "ui/Amount.h"

#include <QDate>
#include <QJsonObject>

#include <algorithm>

PaymentScheduleModel::PaymentScheduleModel(DbService& db, SyncService& sync, QObject* parent)
    : QObject(parent), m_db(db), m_sync(sync)
{
}

DbResult<void> PaymentScheduleModel::load()
{
    const QString today = Clock::todayUtc();
    QList<ScheduleDeadline> deadlines;
    // Tens of thousands of deadlines: read straight from the statement, no map per row.
    auto read = m_db.forEachRow(
        QStringLiteral("SELECT d.id, d.student_id, s.first_name, s.last_name, c.name, d.libelle, d.amount, "
                       "d.paid_amount, d.due_date FROM payment_deadlines d JOIN students s ON s.id = d.student_id "
                       "JOIN classes c ON c.id = s.class_id ORDER BY d.due_date ASC, s.last_name, d.libelle"),
        {}, [&](const SqlStatement& row) {
            // Columns are read by position, so they must follow the SELECT order: id, pupil id,
            // first name, last name, class, label, amount, paid amount, due date.
            ScheduleDeadline deadline{row.text(0), row.text(1), row.text(2), row.text(3), row.text(4),
                                      row.text(5), row.real(6),  row.real(7), row.text(8)};
            // Compared as YYYY-MM-DD text: a deadline due today is not late yet.
            deadline.overdue = deadline.dueDate < today && deadline.paid < deadline.amount;
            deadlines.append(std::move(deadline));
        });
    // On a failed read the previous deadlines are kept and changed is not emitted.
    if (!read) {
        qCWarning(lcCashRegister).noquote() << "Erreur chargement échéanciers:" << read.error().message;
        return std::unexpected(read.error());
    }
    m_deadlines = std::move(deadlines);
    Q_EMIT changed();
    return {};
}

QList<ScheduleDeadline> PaymentScheduleModel::filtered(Filter filter) const
{
    QList<ScheduleDeadline> kept;
    for (const ScheduleDeadline& deadline : m_deadlines) {
        if (filter == Filter::All || (filter == Filter::Overdue && deadline.overdue)
            || (filter == Filter::Upcoming && deadline.upcoming()))
            kept.append(deadline);
    }
    return kept;
}

// These are positions in m_deadlines and are valid only until the next successful load replaces
// the list. The filter test is the same as in filtered, but no deadline is copied.
QList<qsizetype> PaymentScheduleModel::shownIndexes(Filter filter) const
{
    QList<qsizetype> shown;
    shown.reserve(m_deadlines.size());
    for (qsizetype i = 0; i < m_deadlines.size(); ++i) {
        const ScheduleDeadline& deadline = m_deadlines.at(i);
        if (filter == Filter::All || (filter == Filter::Overdue && deadline.overdue)
            || (filter == Filter::Upcoming && deadline.upcoming()))
            shown.append(i);
    }
    return shown;
}

int PaymentScheduleModel::overdueCount() const
{
    return int(std::count_if(m_deadlines.cbegin(), m_deadlines.cend(),
                             [](const ScheduleDeadline& deadline) { return deadline.overdue; }));
}

double PaymentScheduleModel::overdueRemainder() const
{
    double sum = 0;
    // Only overdue deadlines add their remainder; all others add 0.
    for (const ScheduleDeadline& deadline : m_deadlines)
        sum += deadline.overdue ? deadline.remainder() : 0;
    return sum;
}

PaymentScheduleModel::Answer PaymentScheduleModel::recordPromise(const ScheduleDeadline& deadline,
                                                                 const QString& date, const QString& amountText,
                                                                 const QString& contact, const QString& note)
{
    const auto amount = Amount::parse(amountText);
    // The amount is checked first, with the brief form of the refusal message.
    if (!amount)
        return {false, Amount::briefProblemMessage(amount.error())};
    const QString promised = date.trimmed();
    // An empty date and a malformed one get the same message; the date must be an ISO YYYY-MM-DD
    // date.
    if (promised.isEmpty())
        return {false, QStringLiteral("Date de promesse requise.")};
    if (!QDate::fromString(promised, Qt::ISODate).isValid())
        return {false, QStringLiteral("Date de promesse requise.")};
    const QString phone = contact.trimmed();
    const QString text = note.trimmed();
    // An empty contact or note goes out as JSON null, matching the SQL NULL written in the row
    // below.
    const auto orNull = [](const QString& value) {
        return value.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(value);
    };
    // The same new id names both the promise row and the entity of the mutation.
    const QString id = Outbox::newUuid();
    const MutationRequest request{QStringLiteral("payment_promise"), id, QStringLiteral("RECORD_PAYMENT_PROMISE"),
                                  QJsonObject{{QStringLiteral("student_id"), deadline.studentId},
                                              {QStringLiteral("date_promesse"), promised},
                                              {QStringLiteral("montant_promis"), double(*amount)},
                                              {QStringLiteral("contact_parent"), orNull(phone)},
                                              {QStringLiteral("note"), orNull(text)}}};
    // The insert is handed to recordChange together with the request. An insert error is passed
    // back as the failure of the recording, and is_synced starts at 0.
    auto recorded = m_sync.recordChange(
        [&]() -> DbResult<void> {
            auto inserted = m_db.execute(
                QStringLiteral("INSERT INTO offline_payment_promises (id, student_id, date_promesse, montant_promis, "
                               "contact_parent, note, is_synced) VALUES ($1, $2, $3, $4, $5, $6, 0)"),
                {id, deadline.studentId, promised, double(*amount), phone.isEmpty() ? QVariant() : QVariant(phone),
                 text.isEmpty() ? QVariant() : QVariant(text)});
            if (!inserted)
                return std::unexpected(inserted.error());
            return {};
        },
        request);
    // On failure the database message is logged and also shown to the user in the refusal.
    if (!recorded) {
        qCWarning(lcCashRegister).noquote() << "Erreur enregistrement promesse:" << recorded.error().message;
        return {false, QStringLiteral("Enregistrement impossible : %1").arg(recorded.error().message)};
    }
    return {true, QStringLiteral("✅ Engagement de paiement pour %1 enregistré.").arg(deadline.lastName)};
}

void registerPaymentScheduleLocalRows()
{
    // Pairs the promise table's id column with the mutation's entity_id, registered under the
    // payment_promise kind and its operation.
    LocalRowLink promise;
    promise.table = QStringLiteral("offline_payment_promises");
    promise.keys = {{QStringLiteral("id"), QStringLiteral("entity_id")}};
    LocalRows::registerLink(QStringLiteral("payment_promise"), QStringLiteral("RECORD_PAYMENT_PROMISE"), promise);
}
