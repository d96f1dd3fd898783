/*
 * Exposes each class's time-range mode as a two-column table model. load replaces the whole list
 * from Timetable::plages inside a model reset. Edits through setData or setMode change only the
 * in-memory list, after the code is checked against Timetable::plageModes. save hands the whole
 * list to Timetable::savePlages. The mode column displays the mode's label, while EditRole and
 * ModeCodeRole give the raw code, so an editor works with codes and the table shows labels.
 * savingChanged is emitted before and after the save call so that a view can follow it.
 */
#include "attendance/PlagesModel.h"

namespace {
// Falls back to the raw code when no known mode matches, so an unexpected stored code still shows
// instead of a blank cell.
QString modeLabel(const QString& code)
{
    for (const Choice& c : Timetable::plageModes()) {
        if (c.value == code)
            return c.label;
    }
    return code;
}
} // namespace

PlagesModel::PlagesModel(DbService& db, SyncService& sync, QObject* parent)
    : QAbstractTableModel(parent), m_db(db), m_sync(sync)
{
}

bool PlagesModel::load()
{
    auto list = Timetable::plages(m_db);
    // On a failed read no reset happens, so the current list and any attached views stay as they
    // were.
    if (!list)
        return false;
    beginResetModel();
    m_list = *list;
    endResetModel();
    return true;
}

bool PlagesModel::setMode(int row, const QString& mode)
{
    if (row < 0 || row >= m_list.size())
        return false;
    bool known = false;
    for (const Choice& c : Timetable::plageModes())
        known = known || c.value == mode;
    if (!known)
        return false;
    m_list[row].mode = mode;
    // Only the single mode cell of that row is reported as changed; the class column never changes
    // here.
    Q_EMIT dataChanged(index(row, ModeColumn), index(row, ModeColumn));
    return true;
}

DbResult<void> PlagesModel::save()
{
    // Returns success without writing anything when a save is already running or the list is
    // empty.
    if (!canSave())
        return {};
    // The flag is raised before the call and dropped after it, so canSave reads false for any slot
    // that checks during the savingChanged(true) emission.
    m_saving = true;
    Q_EMIT savingChanged(true);
    auto saved = Timetable::savePlages(m_db, m_sync, m_list);
    m_saving = false;
    Q_EMIT savingChanged(false);
    return saved;
}

int PlagesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_list.size());
}

int PlagesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PlagesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_list.size())
        return {};
    const Timetable::Plage& p = m_list.at(index.row());
    // The class column answers only display and accessible text; every other role, including
    // EditRole, gives an empty QVariant.
    if (index.column() == ClassColumn)
        return role == Qt::DisplayRole || role == Qt::AccessibleTextRole ? QVariant(p.className) : QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return modeLabel(p.mode);
    case Qt::AccessibleTextRole:
        return p.className + QStringLiteral(" : ") + modeLabel(p.mode);
    case Qt::EditRole:
    case ModeCodeRole:
        return p.mode;
    default:
        return {};
    }
}

bool PlagesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != ModeColumn || (role != Qt::EditRole && role != ModeCodeRole))
        return false;
    return setMode(index.row(), value.toString());
}

QVariant PlagesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return section == ClassColumn ? QStringLiteral("Classe") : QStringLiteral("Plage");
}

Qt::ItemFlags PlagesModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == ModeColumn)
        f |= Qt::ItemIsEditable;
    return f;
}
