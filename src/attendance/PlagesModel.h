#pragma once

#include "attendance/Timetable.h"

#include <QAbstractTableModel>

class SyncService;

// The time range of each class, as listed on screen: a change of mode changes only this list
// until it is saved; a save writes every listed class and queues one entry for them all.
class PlagesModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ClassColumn, ModeColumn, ColumnCount };
    // The mode code of a row (ModeColumn); EditRole takes a code too.
    static constexpr int ModeCodeRole = Qt::UserRole + 1;
    static constexpr int messageClearMs = 3000;

    PlagesModel(DbService& db, SyncService& sync, QObject* parent = nullptr);

    bool load();
    const QList<Timetable::Plage>& plages() const { return m_list; }
    bool setMode(int row, const QString& mode);
    bool canSave() const { return !m_saving && !m_list.isEmpty(); }
    bool isSaving() const { return m_saving; }
    // "Plages enregistrées.", or the failure's message.
    DbResult<void> save();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    void savingChanged(bool saving);

private:
    DbService& m_db;
    SyncService& m_sync;
    QList<Timetable::Plage> m_list;
    bool m_saving = false;
};
