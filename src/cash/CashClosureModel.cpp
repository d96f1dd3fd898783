/*
 * Computes and records the daily cash closure. open fixes today's UTC date and sums that day's
 * offline payments into the system total. loadHistory reads the latest closures with their sync
 * state. close checks the typed count, computes the gap against the total fixed at open, and
 * records the closure row and its mutation request in one recordChange call. It then reloads the
 * history. ClosureCount gives two readings of the typed fields: a tolerant one for display and a
 * strict one for recording.
 */
#include "cash/CashClosureModel.h"

#include "host/platform/Clock.h"
#include "sync/LocalRows.h"
#include "sync/Outbox.h"
#include "sync/SyncService.h"
#include "ui/Amount.h"
#include "ui/Format.h"

#include <QDate>
#include <QJsonObject>
#include <QLoggingCategory>

using CashRegister::FormResult;

qint64 ClosureCount::liveTotal() const
{
    // Each note count is multiplied by the face value at the same index. For example, coins "350"
    // with notes {"2", "", "", "", "1"} give 350 + 2×10000 + 1×500 = 20850.
    qint64 total = Amount::leadingInteger(coins, coinDigits);
    for (std::size_t i = 0; i < notes.size(); ++i)
        total += noteValues[i] * Amount::leadingInteger(notes[i], noteDigits);
    return total;
}

std::optional<qint64> ClosureCount::exactTotal() const
{
    // One field that is not digits only makes the whole total none, so a closure is never recorded
    // from a partly read count. Empty fields still count as 0.
    auto total = Amount::parseCount(coins, coinDigits);
    if (!total)
        return std::nullopt;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const auto count = Amount::parseCount(notes[i], noteDigits);
        if (!count)
            return std::nullopt;
        *total += noteValues[i] * *count;
    }
    return total;
}

CashClosureModel::CashClosureModel(DbService& db, SyncService& sync, QObject* parent)
    : QObject(parent), m_db(db), m_sync(sync)
{
}

QString CashClosureModel::gapVerdict(double gap)
{
    // Only an exact zero is called perfect: a gap of 0.5 reads as a surplus and -0.5 as a deficit.
    if (gap == 0)
        return QStringLiteral("Parfait (Zéro écart)");
    return gap > 0 ? QStringLiteral("Surplus") : QStringLiteral("Déficit");
}

QString CashClosureModel::gapCardText(double gap)
{
    return (gap > 0 ? QStringLiteral("+") : QString()) + Format::groupedAmount(gap) + QStringLiteral(" F");
}

QString CashClosureModel::gapColumnText(double gap)
{
    QString text = Format::groupedAmount(gap);
    // The grouping separator is stripped so the history column stays narrow, e.g. "-12500 F" with
    // a "+" only for positive gaps.
    text.remove(Format::groupSeparator);
    return (gap > 0 ? QStringLiteral("+") : QString()) + text + QStringLiteral(" F");
}

void CashClosureModel::open()
{
    m_day = Clock::todayUtc();
    // The bound is exclusive. Compared as text, any created_at that begins with the day's ISO date
    // sorts at or after m_day and before nextDay.
    const QString nextDay = QDate::fromString(m_day, Qt::ISODate).addDays(1).toString(Qt::ISODate);
    // A range on the stored text rather than date(created_at): the same rows, without a call per row.
    auto total = m_db.select(QStringLiteral("SELECT TOTAL(amount) AS total FROM offline_payments "
                                            "WHERE created_at >= $1 AND created_at < $2"),
                             {m_day, nextDay});
    if (!total) {
        qCWarning(lcCashRegister).noquote() << "Erreur calcul total système:" << total.error().message;
        // With a failed sum the total falls back to 0, so any declared count then shows entirely
        // as a surplus.
        m_systemTotal = 0;
    } else {
        // SQLite's TOTAL yields 0.0 rather than NULL when the day has no payments, so an empty day
        // reads as 0.
        m_systemTotal = total->value(0).value("total").toDouble();
    }
    (void)loadHistory();
}

DbResult<void> CashClosureModel::loadHistory()
{
    auto rows =
        m_db.select(QStringLiteral("SELECT id, date_jour, total_systeme, total_declare, ecart, commentaire, is_synced "
                                   "FROM offline_cash_closures ORDER BY created_at DESC, rowid DESC LIMIT $1"),
                    {historyCount});
    // The refused ids are only looked up when the select succeeded. Otherwise the select's error
    // is carried into refused, so one check covers both failures.
    auto refused = rows ? LocalRows::refusedEntityIds(m_db, QStringLiteral("cash_closure"))
                        : DbResult<QSet<QString>>(std::unexpected(rows.error()));
    if (!refused) {
        qCWarning(lcCashRegister).noquote() << "Erreur chargement des clôtures:" << refused.error().message;
        // changed is still emitted on failure, and m_history keeps its previous rows because it
        // has not been cleared yet.
        Q_EMIT changed();
        return std::unexpected(refused.error());
    }
    m_history.clear();
    // Each closure's sync state combines its is_synced flag with whether its id is among the
    // refused cash_closure entities.
    for (const DbRow& row : std::as_const(*rows))
        m_history.append({row.value("id").toString(), row.value("date_jour").toString(),
                          row.value("total_systeme").toDouble(), row.value("total_declare").toDouble(),
                          row.value("ecart").toDouble(), row.value("commentaire").toString(),
                          CashRegister::syncState(row.value("is_synced").toLongLong() != 0,
                                                  refused->contains(row.value("id").toString()))});
    Q_EMIT changed();
    return {};
}

FormResult CashClosureModel::close(const ClosureCount& count, const QString& comment)
{
    // Without open there is no day and no system total; open also reads the history.
    if (m_day.isEmpty())
        open();
    const auto declared = count.exactTotal();
    if (!declared)
        return {false, QStringLiteral("Saisissez des nombres entiers (0 ou plus) dans le décompte.")};
    const QString note = comment.trimmed();
    // Declaring 0 F needs a justification only when payments were taken. With a system total of 0,
    // an empty comment is accepted.
    if (*declared == 0 && m_systemTotal > 0 && note.isEmpty())
        return {false, QStringLiteral("⚠️ Un commentaire justificatif est requis si vous déclarez 0 F.")};

    const QString id = Outbox::newUuid();
    // The total fixed at open is used, not a fresh sum, so payments taken after the page opened
    // are not part of this closure.
    const double system = m_systemTotal;
    // For example, 48000 declared against a system total of 50000 gives -2000, a deficit.
    const double gap = double(*declared) - system;
    // An empty comment travels as JSON null, and the row binds a null QVariant rather than an
    // empty string.
    const QJsonValue noteValue = note.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(note);
    const MutationRequest request{QStringLiteral("cash_closure"), id, QStringLiteral("CLOSE_CASH_REGISTER"),
                                  QJsonObject{{QStringLiteral("date_jour"), m_day},
                                              {QStringLiteral("total_systeme"), system},
                                              {QStringLiteral("total_declare"), double(*declared)},
                                              {QStringLiteral("ecart"), gap},
                                              {QStringLiteral("commentaire"), noteValue}}};
    // The closure's new UUID serves as both the row id and the request's entity id, linking the
    // stored closure to its queued mutation.
    auto recorded = m_sync.recordChange(
        [&]() -> DbResult<void> {
            auto inserted = m_db.execute(
                QStringLiteral("INSERT INTO offline_cash_closures (id, date_jour, total_systeme, total_declare, ecart, "
                               "commentaire, statut, is_synced) VALUES ($1, $2, $3, $4, $5, $6, 'soumise', 0)"),
                {id, m_day, system, double(*declared), gap, note.isEmpty() ? QVariant() : QVariant(note)});
            if (!inserted)
                return std::unexpected(inserted.error());
            return {};
        },
        request);
    if (!recorded) {
        qCWarning(lcCashRegister).noquote()
            << "Erreur lors de l'enregistrement de la clôture:" << recorded.error().message;
        return {false, QStringLiteral("Erreur lors de l'enregistrement de la clôture.")};
    }
    (void)loadHistory();
    return {true, QStringLiteral("✅ Clôture de caisse enregistrée et prête pour transmission.")};
}
