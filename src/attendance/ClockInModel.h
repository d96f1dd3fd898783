#pragma once

#include "store/DbService.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

class SyncService;

// The staff clock-in desk of one UTC day: every employee known here, with the day's arrival and
// departure clocked on this desk. At most one arrival and one departure per employee and day,
// and no departure before the arrival. With no employee, one row holds the notice.
class ClockInModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { EmployeeColumn, RoleColumn, ArrivalColumn, DepartureColumn, ColumnCount };
    // How a clocking cell is drawn.
    enum class Cell { Text, Badge, Button, DisabledButton };
    Q_ENUM(Cell)
    enum Role { CellRole = Qt::UserRole + 1, EmployeeIdRole };
    enum class Outcome { Recorded, Refused, DayChanged, Failed };

    ClockInModel(DbService& db, SyncService& sync, QObject* parent = nullptr);

    static QString emptyText()
    {
        return QStringLiteral("Aucun employé trouvé. (Veuillez faire un PULL lors d'une connexion réseau)");
    }
    static QString failureText() { return QStringLiteral("Le pointage n'a pas pu être enregistré."); }
    static QString inType() { return QStringLiteral("IN"); }
    static QString outType() { return QStringLiteral("OUT"); }

    // Reads the employees (last name, then first name) and today's clockings in one pass each:
    // the latest row of a type decides. False on a failure, which is logged.
    bool load();
    QString day() const { return m_day; }
    bool isEmpty() const { return m_rows.isEmpty(); }
    int employeeCount() const { return int(m_rows.size()); }
    QString employeeId(int row) const;
    QString arrival(int row) const;
    QString departure(int row) const;
    // The row of an employee; -1 when unknown.
    int rowOf(const QString& employeeId) const;

    // Clocks the employee's arrival ("IN") or departure ("OUT") now; refused for a second one of a
    // type, a departure without an arrival or before it. The cell turns into its badge at once; a
    // failed write turns it back. A click after the UTC date changed reloads the new
    // day and records nothing.
    Outcome clock(int row, const QString& type);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    void failed(const QString& message);

private:
    struct Row
    {
        QString id;
        QString name;
        QString role;
        QString kind;
        QString arrival;
        QString departure;
    };

    DbService& m_db;
    SyncService& m_sync;
    QString m_day;
    QList<Row> m_rows;
};
