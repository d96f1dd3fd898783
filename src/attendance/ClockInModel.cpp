/*
 * Table model for today's employee clock-in sheet. load reads all employees and today's clockings,
 * keeping the latest arrival and departure time for each employee. clock sets a new arrival or
 * departure in its cell, then records the change through SyncService, and clears the cell again if
 * recording fails. m_day is the day the rows were loaded for; clock reloads instead of recording
 * once the date has moved on. With no employees, one placeholder row shows the empty text.
 */
#include "attendance/ClockInModel.h"

#include "host/platform/Clock.h"
#include "sync/Outbox.h"
#include "sync/SyncService.h"

#include <QHash>
#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcClockIn, "korvane.clockin")

namespace {
} // namespace

ClockInModel::ClockInModel(DbService& db, SyncService& sync, QObject* parent)
    : QAbstractTableModel(parent), m_db(db), m_sync(sync)
{
}

// The clockings are read only if the employees query succeeds. If either query fails, the error is
// logged, the current rows are left untouched and false is returned.
bool ClockInModel::load()
{
    const QString today = Clock::todayUtc();
    auto employees = m_db.select(
        QStringLiteral("SELECT id, first_name, last_name, role, kind FROM employees ORDER BY last_name, first_name"));
    // Nothing indexes the clockings: one scan for the whole day, in insertion order, so the
    // latest row of each type is the one kept.
    auto clockings = employees ? m_db.select(QStringLiteral("SELECT employee_id, type, time FROM employee_attendances "
                                                            "WHERE date = $1 ORDER BY rowid"),
                                             {today})
                               : DbResult<QList<DbRow>>{};
    if (!employees || !clockings) {
        qCCritical(lcClockIn).noquote() << "Erreur chargement employés:"
                                        << (employees ? clockings.error() : employees.error()).message;
        return false;
    }
    beginResetModel();
    m_day = today;
    m_rows.clear();
    m_rows.reserve(employees->size());
    // Maps each employee id to its row index so clockings can be attached. Clockings of ids
    // missing from employees are skipped.
    QHash<QString, int> rowById;
    rowById.reserve(employees->size());
    for (const DbRow& e : std::as_const(*employees)) {
        Row row;
        row.id = textOf(e.value("id"));
        row.name = textOf(e.value("last_name")) + QLatin1Char(' ') + textOf(e.value("first_name"));
        row.role = textOf(e.value("role"));
        row.kind = textOf(e.value("kind"));
        rowById.insert(row.id, int(m_rows.size()));
        m_rows.append(row);
    }
    for (const DbRow& c : std::as_const(*clockings)) {
        const auto found = rowById.constFind(textOf(c.value("employee_id")));
        if (found == rowById.constEnd())
            continue;
        const QString type = textOf(c.value("type"));
        // Rows come in insertion order, so a later clocking of the same type overwrites an earlier
        // one. Types other than in and out are ignored.
        if (type == inType())
            m_rows[*found].arrival = textOf(c.value("time"));
        else if (type == outType())
            m_rows[*found].departure = textOf(c.value("time"));
    }
    endResetModel();
    return true;
}

QString ClockInModel::employeeId(int row) const
{
    // An out-of-range row gives empty text, as do arrival and departure below.
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).id : QString();
}

QString ClockInModel::arrival(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).arrival : QString();
}

QString ClockInModel::departure(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).departure : QString();
}

// Linear search by id; returns -1 when no row has that employee.
int ClockInModel::rowOf(const QString& employeeId) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).id == employeeId)
            return i;
    }
    return -1;
}

// Refused covers a bad row or type, an arrival already set, and a departure when one is already
// set or no arrival exists. DayChanged means the sheet was reloaded for the new day and nothing
// was recorded, so the caller has to clock again.
ClockInModel::Outcome ClockInModel::clock(int row, const QString& type)
{
    if (row < 0 || row >= m_rows.size() || (type != inType() && type != outType()))
        return Outcome::Refused;
    if (Clock::todayUtc() != m_day) {
        load();
        return Outcome::DayChanged;
    }
    Row& r = m_rows[row];
    const bool arrivalCell = type == inType();
    if (arrivalCell ? !r.arrival.isEmpty() : (!r.departure.isEmpty() || r.arrival.isEmpty()))
        return Outcome::Refused;
    const QString time = Clock::nowLocal().toString(QStringLiteral("HH:mm"));
    // A clock set back must not record a departure before the arrival.
    if (!arrivalCell && time < r.arrival)
        return Outcome::Refused;
    const QModelIndex cell = index(row, arrivalCell ? ArrivalColumn : DepartureColumn);
    (arrivalCell ? r.arrival : r.departure) = time;
    // The changed range runs to the departure column, because setting an arrival also enables the
    // departure button.
    Q_EMIT dataChanged(cell, index(row, DepartureColumn));

    // Id and day are copied out before recording, so the write and the rollback below do not rely
    // on `r`, which a reload would leave pointing at another row.
    const QString employee = r.id;
    const QString day = m_day;
    // Each clocking inserts a new row with a fresh uuid and is_synced 0. recordChange receives
    // this write along with the entry naming the employee, action and payload.
    auto write = [&]() -> DbResult<void> {
        auto done = m_db.execute(QStringLiteral("INSERT INTO employee_attendances (id, employee_id, date, time, type, "
                                                "is_synced) VALUES ($1, $2, $3, $4, $5, 0)"),
                                 {Outbox::newUuid(), employee, day, time, type});
        if (!done)
            return std::unexpected(done.error());
        return {};
    };
    const QJsonObject payload{
        {QStringLiteral("date"), day},
        {QStringLiteral("time"), time},
        {QStringLiteral("type"), type},
        {QStringLiteral("employee_kind"), r.kind.isEmpty() ? QStringLiteral("personnel") : r.kind}};
    auto recorded = m_sync.recordChange(
        write, {QStringLiteral("employee_attendance"), employee, QStringLiteral("MARK_EMPLOYEE_ATTENDANCE"), payload});
    if (!recorded) {
        qCCritical(lcClockIn).noquote() << "Erreur pointage:" << recorded.error().message;
        // The row may have moved if a reload ran meanwhile: find it again by its employee.
        if (const int at = rowOf(employee); at >= 0) {
            (arrivalCell ? m_rows[at].arrival : m_rows[at].departure).clear();
            Q_EMIT dataChanged(index(at, ArrivalColumn), index(at, DepartureColumn));
        }
        Q_EMIT failed(failureText());
        return Outcome::Failed;
    }
    return Outcome::Recorded;
}

int ClockInModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // An empty sheet still has one row, which holds the placeholder text.
    return m_rows.isEmpty() ? 1 : int(m_rows.size());
}

int ClockInModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ClockInModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // The placeholder appears in the employee column only, as plain text; the other cells are
    // empty.
    if (m_rows.isEmpty()) {
        if (index.column() != EmployeeColumn)
            return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return emptyText();
        if (role == CellRole)
            return QVariant::fromValue(Cell::Text);
        return {};
    }
    const Row& r = m_rows.at(index.row());
    const auto clockCell = [&](const QString& time, const QString& button, bool enabled) -> QVariant {
        switch (role) {
        case Qt::DisplayRole:
            return time.isEmpty() ? button : time;
        case Qt::AccessibleTextRole:
            return time.isEmpty() ? button + QStringLiteral(" : ") + r.name : time;
        case CellRole:
            // A set time shows as a badge. An unset time shows a button, which is disabled for a
            // departure until an arrival exists.
            return QVariant::fromValue(!time.isEmpty() ? Cell::Badge : enabled ? Cell::Button : Cell::DisabledButton);
        case EmployeeIdRole:
            return r.id;
        default:
            return {};
        }
    };
    switch (index.column()) {
    case ArrivalColumn:
        return clockCell(r.arrival, QStringLiteral("Pointer Arrivée"), true);
    case DepartureColumn:
        return clockCell(r.departure, QStringLiteral("Pointer Départ"), !r.arrival.isEmpty());
    default:
        break;
    }
    // The remaining columns show the employee's name or role as plain text.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return index.column() == EmployeeColumn ? r.name : r.role;
    if (role == CellRole)
        return QVariant::fromValue(Cell::Text);
    if (role == EmployeeIdRole)
        return r.id;
    return {};
}

QVariant ClockInModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and any role other than display fall back to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case EmployeeColumn:
        return QStringLiteral("Employé");
    case RoleColumn:
        return QStringLiteral("Rôle");
    case ArrivalColumn:
        return QStringLiteral("Arrivée (IN)");
    case DepartureColumn:
        return QStringLiteral("Départ (OUT)");
    default:
        return {};
    }
}

Qt::ItemFlags ClockInModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The placeholder row is enabled but cannot be selected.
    if (m_rows.isEmpty())
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
