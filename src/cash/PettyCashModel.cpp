/*
 * Reads the latest petty-cash movements from offline_cash_movements and records new ones. Each
 * movement gets a sync state from its is_synced flag and from whether its id is among the refused
 * cash_movement ids. record checks the amount and motif and builds one CREATE_CASH_MOVEMENT
 * request with a fresh id. It hands SyncService both the request and the insert of the local row
 * under that same id. On success it reloads the list so the sums and the view follow; changed is
 * emitted after each successful load.
 */
#include "cash/PettyCashModel.h"

#include "sync/LocalRows.h"
#include "sync/Outbox.h"
#include "sync/SyncService.h"
#include "ui/Amount.h"
#include "ui/Format.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <QTextBoundaryFinder>

using CashRegister::FormResult;

PettyCashModel::PettyCashModel(DbService& db, SyncService& sync, QObject* parent)
    : QObject(parent), m_db(db), m_sync(sync)
{
}

QString PettyCashModel::typeLabel(const QString& type)
{
    // Any type other than the withdrawal key is labelled as a deposit.
    return type == withdrawal() ? QStringLiteral("Décaissement") : QStringLiteral("Apport");
}

int PettyCashModel::visibleLength(const QString& text)
{
    // Counts grapheme clusters: "e" followed by a combining acute counts once, while QString::size
    // counts two.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

DbResult<void> PettyCashModel::load()
{
    // Movements of the same second: the later insertion is the more recent.
    auto rows = m_db.select(
        QStringLiteral(
            "SELECT id, type, amount, motif, beneficiaire, created_at, is_synced FROM offline_cash_movements "
            "ORDER BY created_at DESC, rowid DESC LIMIT $1"),
        {listedCount});
    // The refused ids are only queried when the select worked. Otherwise the select's error is
    // carried into refused, so the single check below covers both failures.
    auto refused = rows ? LocalRows::refusedEntityIds(m_db, QStringLiteral("cash_movement"))
                        : DbResult<QSet<QString>>(std::unexpected(rows.error()));
    if (!refused) {
        qCWarning(lcCashRegister).noquote() << "Erreur chargement des mouvements:" << refused.error().message;
        return std::unexpected(refused.error());
    }
    // The previous list is only cleared once both reads have succeeded.
    m_movements.clear();
    for (const DbRow& row : std::as_const(*rows))
        m_movements.append({row.value("id").toString(), row.value("type").toString(), row.value("amount").toDouble(),
                            row.value("motif").toString(), row.value("beneficiaire").toString(),
                            row.value("created_at").toString(),
                            CashRegister::syncState(row.value("is_synced").toLongLong() != 0,
                                                    refused->contains(row.value("id").toString()))});
    Q_EMIT changed();
    return {};
}

double PettyCashModel::recentWithdrawals() const
{
    double sum = 0;
    for (const CashMovement& movement : m_movements)
        sum += movement.type == withdrawal() ? movement.amount : 0;
    return sum;
}

double PettyCashModel::recentDeposits() const
{
    double sum = 0;
    // Anything that is not a withdrawal counts as a deposit here, matching typeLabel.
    for (const CashMovement& movement : m_movements)
        sum += movement.type == withdrawal() ? 0 : movement.amount;
    return sum;
}

FormResult PettyCashModel::record(const QString& type, const QString& amountText, const QString& motif,
                                  const QString& beneficiaire)
{
    const auto amount = Amount::parse(amountText);
    if (!amount)
        return {false, Amount::briefProblemMessage(amount.error())};
    const QString reason = motif.trimmed();
    // The motif is trimmed and counted by grapheme, so "  craie " has five and passes.
    if (visibleLength(reason) < shortestMotif)
        return {false, QStringLiteral("Précisez le motif du mouvement.")};
    // Any type other than the deposit key is recorded as a withdrawal.
    const QString kind = type == deposit() ? deposit() : withdrawal();
    const QString who = beneficiaire.trimmed();

    const QString id = Outbox::newUuid();
    // The same id keys both the request and the local row. An empty beneficiary goes as JSON null
    // here and as SQL NULL in the insert, never as an empty string.
    const MutationRequest request{
        QStringLiteral("cash_movement"), id, QStringLiteral("CREATE_CASH_MOVEMENT"),
        QJsonObject{{QStringLiteral("type"), kind},
                    {QStringLiteral("amount"), double(*amount)},
                    {QStringLiteral("motif"), reason},
                    {QStringLiteral("beneficiaire"), who.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(who)}}};
    // recordChange takes the insert together with the request. If it fails, the detail goes to the
    // log and the form gets a message starting with "Erreur".
    auto recorded = m_sync.recordChange(
        [&]() -> DbResult<void> {
            auto inserted = m_db.execute(
                QStringLiteral("INSERT INTO offline_cash_movements (id, type, amount, motif, beneficiaire, is_synced) "
                               "VALUES ($1, $2, $3, $4, $5, 0)"),
                {id, kind, double(*amount), reason, who.isEmpty() ? QVariant() : QVariant(who)});
            if (!inserted)
                return std::unexpected(inserted.error());
            return {};
        },
        request);
    if (!recorded) {
        qCWarning(lcCashRegister).noquote()
            << "Erreur lors de l'enregistrement du mouvement:" << recorded.error().message;
        return {false, QStringLiteral("Erreur lors de l'enregistrement du mouvement.")};
    }
    (void)load();
    // Success is reported even if the reload just before it failed, since the movement is already
    // saved.
    return {true, QStringLiteral("✅ Mouvement de caisse (%1) de %2 F enregistré.")
                      .arg(typeLabel(kind), Format::groupedAmount(double(*amount)))};
}
