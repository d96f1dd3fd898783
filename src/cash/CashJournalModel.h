#pragma once

#include "cash/CashRegisterRows.h"
#include "store/DbService.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

// One receipt issued on this workstation, with its pupil and class.
struct JournalEntry
{
    qint64 id = 0;
    qint64 receiptNumber = 0;
    double amount = 0;
    QString method;
    QString status; // "PENDING" or "SYNCED"
    QString createdAt;
    QString firstName;
    QString lastName;
    QString className;    // empty when the pupil has no class
    bool refused = false; // its outbox entry was refused by the service
};

// The receipts journal of "/journal-caisse", newest first, with its two totals. A refresh reads a small
// fingerprint first and reloads the rows only when it moved, so a poll keeps the view's scroll and selection.
class CashJournalModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Receipt, Pupil, Amount, Method, CreatedAt, PushStatus, ColumnCount };
    enum Role { SyncStateRole = Qt::UserRole + 1 };

    explicit CashJournalModel(DbService& db, QObject* parent = nullptr);

    static QString emptyText() { return QStringLiteral("Aucun paiement encaissé sur cette machine locale."); }
    // dd/mm/yyyy hh:mm:ss, the stored UTC text read as local time (no zone conversion).
    static QString dateTimeText(const QString& stored);
    // "Synchronisé", "En attente (Local)" or "⚠️ Refusé par le service".
    static QString pushStatusText(const JournalEntry& entry);
    static CashRegister::SyncState syncState(const JournalEntry& entry);

    // Re-reads when the figures moved; true when the rows were reloaded. A failure leaves everything as it was.
    DbResult<bool> refresh();
    const QList<JournalEntry>& entries() const { return m_entries; }
    // Every listed receipt.
    double totalCollected() const { return m_total; }
    // The listed receipts still waiting for the service (a refused one does not wait any more).
    double pendingTotal() const { return m_pending; }
    int reloads() const { return m_reloads; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // The totals or the rows changed.
    void figuresChanged();

private:
    struct Fingerprint
    {
        qint64 count = -1;
        qint64 lastId = 0;
        qint64 pendingCount = 0;
        double total = 0;
        qint64 refusedEntries = 0;
        qint64 waitingEntries = 0; // a refused receipt sent again waits once more
        bool operator==(const Fingerprint&) const = default;
    };
    DbResult<Fingerprint> readFingerprint();
    DbResult<QList<JournalEntry>> readEntries(qint64 expectedCount);
    void replaceEntries(QList<JournalEntry> entries);

    DbService& m_db;
    QList<JournalEntry> m_entries;
    std::optional<Fingerprint> m_fingerprint;
    double m_total = 0;
    double m_pending = 0;
    int m_reloads = 0;
};
