#pragma once

#include "store/DbService.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

class SyncService;

// "/debiteurs": the pupils whose synced balance is negative, largest debt first, from offline.db alone.
// Pupils without a class are left out (the list joins on it).
class DebtorsModel final : public QObject
{
    Q_OBJECT
public:
    DebtorsModel(DbService& db, SyncService& sync, QObject* parent = nullptr);

    // On failure the previous rows stay and "Erreur chargement débiteurs:" is logged.
    DbResult<void> load();
    // Rows keyed "rank", "student_id", "first_name", "last_name", "class_name", "balance", "owed".
    const QList<QVariantMap>& rows() const { return m_rows; }
    int count() const { return static_cast<int>(m_rows.size()); }
    double totalOwed() const { return m_total; }

    // "🔄 Actualiser": one sync cycle (it returns at once when offline), then the rows are read again.
    void refresh();
    bool isRefreshing() const { return m_refreshing; }

Q_SIGNALS:
    void changed();
    void refreshingChanged(bool refreshing);

private:
    DbService& m_db;
    SyncService& m_sync;
    QList<QVariantMap> m_rows;
    double m_total = 0;
    bool m_refreshing = false;
};
