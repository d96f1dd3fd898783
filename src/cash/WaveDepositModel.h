#pragma once

#include "store/DbService.h"
#include "ui/Choice.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

class SyncService;

// "/depots-wave": payments received through Wave or another mobile-money service, recorded offline.
// No balance changes here; the service settles them.
class WaveDepositModel final : public QObject
{
    Q_OBJECT
public:
    struct Answer
    {
        bool ok = false;
        QString message;
    };
    static constexpr int recentCount = 15;

    WaveDepositModel(DbService& db, SyncService& sync, QObject* parent = nullptr);

    // The pupils (by last name) and the 15 newest receipts; on a failure the previous rows stay.
    void load();
    // value = pupil id, label = "Koné Awa".
    const ChoiceList& pupils() const { return m_pupils; }
    // Rows keyed "id", "reference", "name" (or "Non spécifié"), "montant", "synchro".
    const QList<QVariantMap>& recent() const { return m_recent; }

    // The row and its "RECORD_WAVE_DEPOSIT" entry in one transaction; then the recent list is read again.
    Answer record(const QString& reference, const QString& amountText, const QString& studentId, const QString& phone);

Q_SIGNALS:
    void changed();

private:
    void loadRecent();

    DbService& m_db;
    SyncService& m_sync;
    ChoiceList m_pupils;
    QList<QVariantMap> m_recent;
};

// How a Wave receipt's outbox entry finds its local row.
void registerWaveDepositLocalRows();
