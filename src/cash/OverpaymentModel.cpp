/*
 * Keeps the two lists for the overpayment page, pupils with a positive balance and the settlements
 * recorded here, and records new settlements. load() fills both lists from the database and emits
 * changed once, even when a query failed. record() checks the form values, inserts the settlement
 * and lowers the balance through SyncService::recordChange together with an outbox request, then
 * reloads. registerOverpaymentLocalRows gives LocalRows the table and key an entry of this kind
 * points to; load() uses LocalRows to look up refused ids for the synchro mark.
 */
#include "cash/OverpaymentModel.h"

#include "ui/Amount.h"
#include "cash/CashRegisterRows.h"
#include "host/platform/Clock.h"
#include "sync/LocalRows.h"
#include "sync/Outbox.h"
#include "sync/SyncService.h"
#include "ui/Format.h"

#include <QJsonObject>

OverpaymentModel::OverpaymentModel(DbService& db, SyncService& sync, QObject* parent)
    : QObject(parent), m_db(db), m_sync(sync)
{
}

ChoiceList OverpaymentModel::kinds()
{
    // The first field of each choice is the code stored and sent; the second is the label shown
    // and copied into kind_label.
    return {{QStringLiteral("remboursement_especes"), QStringLiteral("Remboursement direct en espèces")},
            {QStringLiteral("report_annee_suivante"), QStringLiteral("Report en avoir / Année suivante (N+1)")},
            {QStringLiteral("avoir_cantine"), QStringLiteral("Transfert vers compte Cantine / Transport")}};
}

void OverpaymentModel::load()
{
    auto pupils = m_db.select(QStringLiteral(
        "SELECT s.id AS student_id, b.balance, s.last_name || ' ' || s.first_name AS name, c.name AS class_name "
        "FROM student_balances b JOIN students s ON s.id = b.student_id JOIN classes c ON c.id = s.class_id "
        "WHERE b.balance > $1 ORDER BY b.balance DESC, s.last_name, s.first_name"),
        {0});
    if (!pupils) {
        qCWarning(lcCashRegister).noquote() << "Erreur chargement trop-perçus:" << pupils.error().message;
    } else {
        m_overpaid.clear();
        // Each row is copied into a plain map holding only the four keys the view reads.
        for (const DbRow& row : std::as_const(*pupils))
            m_overpaid.append({{QStringLiteral("student_id"), row.value("student_id")},
                               {QStringLiteral("balance"), row.value("balance")},
                               {QStringLiteral("name"), row.value("name")},
                               {QStringLiteral("class_name"), row.value("class_name")}});
    }

    auto settled = m_db.select(QStringLiteral(
        "SELECT r.id, r.montant, r.type_action, r.motif, r.date_demande, r.is_synced, "
        "s.last_name || ' ' || s.first_name AS name FROM offline_regularisations_trop_percu r "
        "JOIN students s ON s.id = r.student_id ORDER BY r.created_at DESC, r.rowid DESC"));
    // The refused ids are read only when the settlements query succeeded, so the log line below
    // then reports the settlements error.
    auto refused = settled ? LocalRows::refusedEntityIds(m_db, QStringLiteral("regularisation_trop_percu"))
                           : DbResult<QSet<QString>>{};
    if (!settled || !refused) {
        qCWarning(lcCashRegister).noquote() << "Erreur chargement régularisations:"
                                            << (!settled ? settled.error().message : refused.error().message);
    } else {
        // A code not found in kinds() is shown as the code itself.
        QHash<QString, QString> labels;
        for (const Choice& kind : kinds())
            labels.insert(kind.value, kind.label);
        m_settlements.clear();
        for (const DbRow& row : std::as_const(*settled)) {
            const QString id = row.value("id").toString();
            const QString code = row.value("type_action").toString();
            m_settlements.append({{QStringLiteral("id"), id},
                                  {QStringLiteral("name"), row.value("name")},
                                  {QStringLiteral("montant"), row.value("montant")},
                                  {QStringLiteral("type_action"), code},
                                  {QStringLiteral("kind_label"), labels.value(code, code)},
                                  {QStringLiteral("motif"), row.value("motif")},
                                  {QStringLiteral("date_demande"), row.value("date_demande")},
                                  {QStringLiteral("synchro"),
                                   LocalRows::syncMark(row.value("is_synced").toInt() != 0, refused->contains(id))}});
        }
    }
    Q_EMIT changed();
}

ChoiceList OverpaymentModel::pupilChoices() const
{
    ChoiceList choices;
    for (const QVariantMap& row : m_overpaid)
        choices.append({row.value(QStringLiteral("student_id")).toString(),
                        row.value(QStringLiteral("name")).toString() + QStringLiteral(" (")
                            + row.value(QStringLiteral("class_name")).toString() + QStringLiteral(") — +")
                            + Format::groupedAmount(row.value(QStringLiteral("balance"))) + QStringLiteral(" F")});
    return choices;
}

OverpaymentModel::Answer OverpaymentModel::record(const QString& studentId, const QString& amountText,
                                                  const QString& kind, const QString& reason)
{
    const auto amount = Amount::parse(amountText);
    // An empty pupil, or an amount Amount::parse rejects, returns this message with nothing
    // written.
    if (studentId.isEmpty() || !amount)
        return {false, QStringLiteral("Veuillez sélectionner un élève et un montant valide.")};
    QString code = kind;
    bool known = false;
    for (const Choice& choice : kinds())
        known = known || choice.value == code;
    // An unknown kind code is replaced by the default, so a stale form value still records.
    if (!known)
        code = defaultKind();
    // A reason made only of spaces takes the default text; any other reason is stored trimmed.
    const QString motif = reason.trimmed().isEmpty() ? defaultReason() : reason.trimmed();
    const QString today = Clock::todayUtc();
    // The same new id keys the local row and the outbox request, which is how the registered link
    // finds the row.
    const QString id = Outbox::newUuid();
    const MutationRequest request{QStringLiteral("regularisation_trop_percu"), id,
                                  QStringLiteral("RECORD_TROP_PERCU_REGULARISATION"),
                                  QJsonObject{{QStringLiteral("student_id"), studentId},
                                              {QStringLiteral("montant"), double(*amount)},
                                              {QStringLiteral("type_action"), code},
                                              {QStringLiteral("motif"), motif},
                                              {QStringLiteral("date_demande"), today}}};
    auto recorded = m_sync.recordChange(
        [&]() -> DbResult<void> {
            auto inserted = m_db.execute(
                QStringLiteral("INSERT INTO offline_regularisations_trop_percu (id, student_id, montant, type_action, "
                               "motif, date_demande, statut, is_synced) VALUES ($1, $2, $3, $4, $5, $6, 'traitee', 0)"),
                {id, studentId, double(*amount), code, motif, today});
            // An error returned here ends the callback, so the balance is lowered only after the
            // row was inserted.
            if (!inserted)
                return std::unexpected(inserted.error());
            // The service's figure replaces this one at the next pull.
            auto lowered = m_db.execute(
                QStringLiteral("UPDATE student_balances SET balance = balance - $1 WHERE student_id = $2"),
                {double(*amount), studentId});
            if (!lowered)
                return std::unexpected(lowered.error());
            return {};
        },
        request);
    // On failure nothing is reloaded, and the message carries the error text of the database.
    if (!recorded) {
        qCWarning(lcCashRegister).noquote() << "Erreur enregistrement régularisation:" << recorded.error().message;
        return {false, QStringLiteral("Enregistrement impossible : %1").arg(recorded.error().message)};
    }
    // The reload emits changed, which refreshes the view's picker and history.
    load();
    return {true, QStringLiteral("✅ Régularisation du trop-perçu enregistrée et imputée au solde.")};
}

void registerOverpaymentLocalRows()
{
    LocalRowLink settlement;
    settlement.table = QStringLiteral("offline_regularisations_trop_percu");
    // Pairs the local "id" column with the entry's "entity_id".
    settlement.keys = {{QStringLiteral("id"), QStringLiteral("entity_id")}};
    LocalRows::registerLink(QStringLiteral("regularisation_trop_percu"),
                            QStringLiteral("RECORD_TROP_PERCU_REGULARISATION"), settlement);
}
