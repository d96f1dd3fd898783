/*
 * Records mobile-money deposits received offline and lists the latest ones with their sync state.
 * record() validates the amount and the reference and refuses a reference already stored. It then
 * gives SyncService the local INSERT together with a RECORD_WAVE_DEPOSIT mutation carrying the
 * same id, and rereads the recent list afterwards. registerWaveDepositLocalRows() tells LocalRows
 * which table and key link an outbox entry back to its row, which loadRecent() relies on to mark
 * refused deposits.
 */
#include "cash/WaveDepositModel.h"

#include "ui/Amount.h"
#include "cash/CashRegisterRows.h"
#include "host/platform/Clock.h"
#include "sync/LocalRows.h"
#include "sync/Outbox.h"
#include "sync/SyncService.h"
#include "ui/Format.h"

#include <QJsonObject>

WaveDepositModel::WaveDepositModel(DbService& db, SyncService& sync, QObject* parent)
    : QObject(parent), m_db(db), m_sync(sync)
{
}

void WaveDepositModel::load()
{
    auto pupils = m_db.select(
        QStringLiteral("SELECT id, first_name, last_name FROM students ORDER BY last_name, first_name"));
    // On a query error the previous pupils stay; the recent list is reloaded either way.
    if (pupils) {
        m_pupils.clear();
        m_pupils.reserve(pupils->size());
        for (const DbRow& row : std::as_const(*pupils))
            m_pupils.append({row.value("id").toString(),
                             row.value("last_name").toString() + QLatin1Char(' ') + row.value("first_name").toString()});
    }
    loadRecent();
}

void WaveDepositModel::loadRecent()
{
    // At most recentCount (15) rows are read, newest first. rowid breaks ties between deposits
    // with the same created_at, so the order stays stable.
    auto rows = m_db.select(
        QStringLiteral("SELECT w.id, w.reference_transaction, w.montant, w.is_synced, "
                       "s.last_name || ' ' || s.first_name AS name FROM offline_wave_deposits w "
                       "LEFT JOIN students s ON s.id = w.student_id ORDER BY w.created_at DESC, w.rowid DESC LIMIT $1"),
        {recentCount});
    // Refused ids are looked up only when the deposits query succeeded. The log line then reports
    // whichever of the two failed.
    auto refused = rows ? LocalRows::refusedEntityIds(m_db, QStringLiteral("wave_deposit")) : DbResult<QSet<QString>>{};
    if (!rows || !refused) {
        qCWarning(lcCashRegister).noquote() << "Erreur chargement dépôts Wave:"
                                            << (!rows ? rows.error().message : refused.error().message);
    } else {
        m_recent.clear();
        // Each row's mark combines its is_synced flag with whether the service refused its outbox
        // entry. A deposit with no pupil, or whose pupil is absent from students (LEFT JOIN),
        // shows "Non spécifié".
        for (const DbRow& row : std::as_const(*rows)) {
            const QString id = row.value("id").toString();
            const QString name = row.value("name").toString();
            m_recent.append({{QStringLiteral("id"), id},
                             {QStringLiteral("reference"), row.value("reference_transaction")},
                             {QStringLiteral("name"), name.isEmpty() ? QStringLiteral("Non spécifié") : name},
                             {QStringLiteral("montant"), row.value("montant")},
                             {QStringLiteral("synchro"),
                              LocalRows::syncMark(row.value("is_synced").toInt() != 0, refused->contains(id))}});
        }
    }
    // changed() is emitted even after a failure, so the view redraws with the rows it already had.
    Q_EMIT changed();
}

WaveDepositModel::Answer WaveDepositModel::record(const QString& reference, const QString& amountText,
                                                  const QString& studentId, const QString& phone)
{
    const auto amount = Amount::parse(amountText);
    if (!amount)
        return {false, Amount::briefProblemMessage(amount.error())};
    // References are compared after trimming and upper-casing, so " wv-12 " and "WV-12" are
    // treated as the same deposit.
    const QString ref = reference.trimmed().toUpper();
    if (ref.isEmpty())
        return {false, QStringLiteral("La référence de transaction Wave est requise.")};
    // The duplicate check runs before the transaction; an empty result means the reference is new.
    auto known = m_db.select(QStringLiteral("SELECT 1 FROM offline_wave_deposits WHERE reference_transaction = $1"), {ref});
    if (!known)
        return {false, QStringLiteral("Enregistrement impossible : %1").arg(known.error().message)};
    if (!known->isEmpty())
        return {false, QStringLiteral("Ce dépôt Wave (%1) est déjà enregistré.").arg(ref)};

    const QString telephone = phone.trimmed();
    const QString today = Clock::todayUtc();
    const QString id = Outbox::newUuid();
    // An empty phone or pupil is sent as JSON null, matching the NULL written to the local row
    // below.
    const auto orNull = [](const QString& value) {
        return value.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(value);
    };
    const MutationRequest request{QStringLiteral("wave_deposit"), id, QStringLiteral("RECORD_WAVE_DEPOSIT"),
                                  QJsonObject{{QStringLiteral("reference_transaction"), ref},
                                              {QStringLiteral("montant"), double(*amount)},
                                              {QStringLiteral("telephone_client"), orNull(telephone)},
                                              {QStringLiteral("student_id"), orNull(studentId)},
                                              {QStringLiteral("date_depot"), today}}};
    // The insert runs inside recordChange together with the request. On failure the error text
    // goes back to the user and the recent list is left as it was.
    auto recorded = m_sync.recordChange(
        [&]() -> DbResult<void> {
            auto inserted = m_db.execute(
                QStringLiteral("INSERT INTO offline_wave_deposits (id, reference_transaction, montant, telephone_client, "
                               "student_id, date_depot, statut, is_synced) VALUES ($1, $2, $3, $4, $5, $6, "
                               "'en_attente', 0)"),
                {id, ref, double(*amount), telephone.isEmpty() ? QVariant() : QVariant(telephone),
                 studentId.isEmpty() ? QVariant() : QVariant(studentId), today});
            if (!inserted)
                return std::unexpected(inserted.error());
            return {};
        },
        request);
    if (!recorded) {
        qCWarning(lcCashRegister).noquote() << "Erreur enregistrement dépôt Wave:" << recorded.error().message;
        return {false, QStringLiteral("Enregistrement impossible : %1").arg(recorded.error().message)};
    }
    loadRecent();
    return {true, QStringLiteral("✅ Dépôt Wave de %1 F enregistré localement.").arg(Format::groupedAmount(double(*amount)))};
}

void registerWaveDepositLocalRows()
{
    // The row's id column is matched to the outbox entry's entity_id; record() uses the same id
    // for both.
    LocalRowLink deposit;
    deposit.table = QStringLiteral("offline_wave_deposits");
    deposit.keys = {{QStringLiteral("id"), QStringLiteral("entity_id")}};
    LocalRows::registerLink(QStringLiteral("wave_deposit"), QStringLiteral("RECORD_WAVE_DEPOSIT"), deposit);
}
