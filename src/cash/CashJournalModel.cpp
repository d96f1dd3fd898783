/*
 * Builds the receipts journal of this workstation as a Qt table model over the local store.
 * refresh() first reads a small fingerprint of the payments and their outbox entries. Only when
 * that fingerprint differs from the last one does it step through the joined rows with readEntries
 * and hand them to replaceEntries. replaceEntries recomputes both totals and picks a row
 * insertion, a data change or a full reset. figuresChanged follows each reload, and data and
 * headerData render the stored fields as display text. A failure in either read leaves the rows,
 * the totals and the fingerprint as they were.
 */
#include "cash/CashJournalModel.h"

#include "sync/Outbox.h"
#include "ui/Format.h"

#include <QDateTime>
#include <QSet>

CashJournalModel::CashJournalModel(DbService& db, QObject* parent) : QAbstractTableModel(parent), m_db(db) {}

QString CashJournalModel::dateTimeText(const QString& stored)
{
    // Only the first 19 characters are parsed, so fractional seconds or a zone suffix after them
    // are dropped; text that still does not parse is shown exactly as stored.
    const QDateTime at = QDateTime::fromString(stored.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return at.isValid() ? at.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : stored;
}

CashRegister::SyncState CashJournalModel::syncState(const JournalEntry& entry)
{
    // Only the exact status "SYNCED" counts as sent; readEntries never sets refused on a SYNCED
    // row, so the two flags do not meet here.
    return CashRegister::syncState(entry.status == QLatin1String("SYNCED"), entry.refused);
}

QString CashJournalModel::pushStatusText(const JournalEntry& entry)
{
    // Waiting breaks out to the final return, which also answers for any value outside the enum.
    switch (syncState(entry)) {
    case CashRegister::SyncState::Sent:
        return QStringLiteral("Synchronisé");
    case CashRegister::SyncState::Refused:
        return QStringLiteral("⚠️ Refusé par le service");
    case CashRegister::SyncState::Waiting:
        break;
    }
    return QStringLiteral("En attente (Local)");
}

// The refused and waiting counts let a refusal or a resend change the fingerprint even when
// offline_payments itself is untouched. SUM over a comparison counts the PENDING rows, COALESCE
// turns the NULL of an empty table into 0, and TOTAL already yields 0.0 there.
DbResult<CashJournalModel::Fingerprint> CashJournalModel::readFingerprint()
{
    // One pass over the payments and two counts on the outbox's status index: far cheaper than the join.
    auto rows = m_db.select(QStringLiteral(
        "SELECT COUNT(*) AS n, COALESCE(MAX(id), 0) AS last_id, COALESCE(SUM(status = 'PENDING'), 0) AS pending, "
        "TOTAL(amount) AS total, "
        "(SELECT COUNT(*) FROM offline_mutations WHERE status = 'FAILED' AND entity_type = 'payment') AS refused, "
        "(SELECT COUNT(*) FROM offline_mutations WHERE status = 'PENDING' AND entity_type = 'payment') AS waiting "
        "FROM offline_payments"));
    if (!rows)
        return std::unexpected(rows.error());
    // An aggregate query without GROUP BY always returns exactly one row.
    const DbRow row = rows->value(0);
    return Fingerprint{row.value("n").toLongLong(),       row.value("last_id").toLongLong(),
                       row.value("pending").toLongLong(), row.value("total").toDouble(),
                       row.value("refused").toLongLong(), row.value("waiting").toLongLong()};
}

// expectedCount comes from the fingerprint and is only used to reserve the list.
DbResult<QList<JournalEntry>> CashJournalModel::readEntries(qint64 expectedCount)
{
    SqliteConnection* connection = m_db.connection();
    if (!connection)
        return std::unexpected(DbError{DbService::notInitializedMessage()});
    // Receipt numbers whose entry was refused, unless a copy of it waits or went through since.
    // Payments name their row by receipt number, not by entity id (the pupil).
    auto refused = m_db.select(
        QStringLiteral("SELECT CAST(json_extract(f.payload, '$.receipt_number') AS INTEGER) AS number "
                       "FROM offline_mutations f WHERE f.status = 'FAILED' AND f.entity_type = 'payment' AND "
                       "NOT EXISTS (SELECT 1 FROM sync_metadata s WHERE s.key = $1 || f.client_mutation_id AND "
                       "s.value = $2)"),
        {Outbox::refusalStateKey(QString()), Outbox::resentState()});
    if (!refused)
        return std::unexpected(refused.error());
    // Several refused entries for one receipt number collapse into one set member.
    QSet<qint64> refusedNumbers;
    for (const DbRow& row : std::as_const(*refused))
        refusedNumbers.insert(row.value("number").toLongLong());

    // Outer joins: a receipt whose pupil has no class (or is unknown here) is still a receipt. Stepped
    // rather than selected: tens of thousands of rows, without a map per row.
    auto statement = connection->prepare(QStringLiteral(
        "SELECT p.id, p.receipt_number, p.amount, p.method, p.status, p.created_at, s.first_name, s.last_name, "
        "c.name FROM offline_payments p LEFT JOIN students s ON s.id = p.student_id "
        "LEFT JOIN classes c ON c.id = s.class_id ORDER BY p.id DESC"));
    if (!statement)
        return std::unexpected(statement.error());
    QList<JournalEntry> entries;
    entries.reserve(qsizetype(expectedCount));
    while (true) {
        auto stepped = statement->step();
        if (!stepped)
            return std::unexpected(stepped.error());
        if (!*stepped)
            break;
        // Column order follows the SELECT list; refused starts false and is settled on the next
        // line.
        JournalEntry entry{statement->column(0).toLongLong(), statement->column(1).toLongLong(),
                           statement->column(2).toDouble(),   statement->column(3).toString(),
                           statement->column(4).toString(),   statement->column(5).toString(),
                           statement->column(6).toString(),   statement->column(7).toString(),
                           statement->column(8).toString(),   false};
        // A SYNCED payment is never shown as refused, even if an older refused outbox entry
        // carries its receipt number.
        entry.refused = entry.status != QLatin1String("SYNCED") && refusedNumbers.contains(entry.receiptNumber);
        entries.append(std::move(entry));
    }
    return entries;
}

DbResult<bool> CashJournalModel::refresh()
{
    // On the first call m_fingerprint is empty, so the rows are always read once.
    auto fingerprint = readFingerprint();
    if (!fingerprint) {
        qCWarning(lcCashRegister).noquote() << "Erreur chargement du journal:" << fingerprint.error().message;
        return std::unexpected(fingerprint.error());
    }
    if (m_fingerprint && *m_fingerprint == *fingerprint)
        return false;
    auto entries = readEntries(fingerprint->count);
    if (!entries) {
        qCWarning(lcCashRegister).noquote() << "Erreur chargement du journal:" << entries.error().message;
        return std::unexpected(entries.error());
    }
    // The fingerprint is stored only after the entries were read, so a failed read is retried on
    // the next poll instead of being skipped as unchanged.
    m_fingerprint = *fingerprint;
    replaceEntries(std::move(*entries));
    ++m_reloads;
    // Emitted after the model's own row signals, so a listener reads the new totals and rowCount.
    Q_EMIT figuresChanged();
    return true;
}

// Refused receipts count in the total but not in the pending sum, since they no longer wait for
// the service.
void CashJournalModel::replaceEntries(QList<JournalEntry> entries)
{
    m_total = 0;
    m_pending = 0;
    for (const JournalEntry& entry : std::as_const(entries)) {
        m_total += entry.amount;
        if (entry.status == QLatin1String("PENDING") && !entry.refused)
            m_pending += entry.amount;
    }
    // New receipts only (the usual case while the view is open): insert them above the others, so the
    // view keeps its scroll position and selection.
    const qsizetype added = entries.size() - m_entries.size();
    // The old ids must be the tail of the new list. For example, old ids 5,4,3 and new ids
    // 7,6,5,4,3 give added = 2, and entries[2..4] match 5,4,3, so rows 0 and 1 are inserted. A
    // start from an empty model goes to the reset instead.
    bool onlyAdded = added > 0 && !m_entries.isEmpty();
    for (qsizetype i = 0; onlyAdded && i < m_entries.size(); ++i)
        onlyAdded = entries.at(added + i).id == m_entries.at(i).id;
    if (onlyAdded) {
        // beginInsertRows must come before m_entries changes, so the view still sees the old row
        // count when it is told of the insertion.
        beginInsertRows({}, 0, int(added - 1));
        m_entries = std::move(entries);
        endInsertRows();
        // The older rows keep their place but may have new statuses, so they are repainted too.
        Q_EMIT dataChanged(index(int(added), 0), index(rowCount() - 1, ColumnCount - 1));
        return;
    }
    // Same size and same ids in the same order, for example after a status turned SYNCED: the rows
    // are refreshed in place without a reset.
    if (!m_entries.isEmpty() && entries.size() == m_entries.size()) {
        bool sameRows = true;
        for (qsizetype i = 0; sameRows && i < entries.size(); ++i)
            sameRows = entries.at(i).id == m_entries.at(i).id;
        if (sameRows) {
            m_entries = std::move(entries);
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
            return;
        }
    }
    // Any other change, such as removed rows or a reordering, resets the model, and the view loses
    // its scroll position and selection.
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

int CashJournalModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

int CashJournalModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CashJournalModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const JournalEntry& entry = m_entries.at(index.row());
    // The sync state is answered for every column; the view's status delegate reads it from its
    // own cell.
    if (role == SyncStateRole)
        return int(syncState(entry));
    if (role == Qt::TextAlignmentRole && index.column() == Amount)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    switch (index.column()) {
    case Receipt:
        return QStringLiteral("#%1").arg(entry.receiptNumber);
    case Pupil:
        // Two lines, the name and then the class or a dash, to match the fixed two-line row height
        // set by the view.
        return entry.lastName + QLatin1Char(' ') + entry.firstName + QLatin1Char('\n') +
               (entry.className.isEmpty() ? QStringLiteral("—") : entry.className);
    case Amount:
        return Format::groupedAmount(entry.amount) + QStringLiteral(" FCFA");
    case Method:
        return entry.method;
    case CreatedAt:
        return dateTimeText(entry.createdAt);
    case PushStatus:
        return pushStatusText(entry);
    default:
        return {};
    }
}

QVariant CashJournalModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The order follows the Column enum; value() returns an empty string for a section outside it.
    static const QStringList headers = {QStringLiteral("N° Reçu (Carnet)"), QStringLiteral("Élève"),
                                        QStringLiteral("Montant"),          QStringLiteral("Moyen"),
                                        QStringLiteral("Date Heure"),       QStringLiteral("Statut PUSH")};
    return headers.value(section);
}
