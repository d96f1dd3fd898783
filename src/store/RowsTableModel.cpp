/*
 * Serves QVariantMap rows to Qt views, either from a list kept in m_rows or from a callback that
 * builds row i on request. Whether m_source is set decides which of the two is used, and rowCount
 * follows the same choice. Every cell accessor goes through rowAt, which caches the last row
 * built, so a view reading all cells of one row calls the source once. Both setters reset the
 * model and clear that cache. data() maps the display, action, tone and fill roles to the
 * DataColumn callbacks, and the fill falls back to the row tint.
 */
#include "store/RowsTableModel.h"

RowsTableModel::RowsTableModel(QList<DataColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns))
{
}

void RowsTableModel::setRows(QList<QVariantMap> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_source = {};
    m_sourceCount = 0;
    m_builtIndex = -1;
    m_built.clear();
    endResetModel();
}

void RowsTableModel::setRowSource(qsizetype count, std::function<QVariantMap(qsizetype index)> row)
{
    beginResetModel();
    m_rows.clear();
    m_source = std::move(row);
    // A null callback gives zero rows whatever count was passed, so rowAt never calls an empty
    // function.
    m_sourceCount = m_source ? count : 0;
    m_builtIndex = -1;
    m_built.clear();
    endResetModel();
}

QVariantMap RowsTableModel::row(qsizetype index) const
{
    if (index < 0 || index >= rowCount())
        return {};
    // Returned by value: the reference from rowAt points into the cache, which the next source row
    // overwrites.
    return rowAt(int(index));
}

const QVariantMap& RowsTableModel::rowAt(int row) const
{
    if (!m_source)
        return m_rows.at(row);
    // The cache holds one row only, so alternating between two rows rebuilds the row on each call.
    if (m_builtIndex != row) {
        m_built = m_source(row);
        m_builtIndex = row;
    }
    return m_built;
}

void RowsTableModel::setRowTint(std::function<std::optional<Theme::Tone>(const QVariantMap& row)> tint)
{
    m_rowTint = std::move(tint);
    // Only FillRole is announced, so views repaint fills without re-reading texts. With no rows,
    // index(-1, …) would be invalid, so no signal is sent.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {FillRole});
}

bool RowsTableModel::holds(int row, int column) const
{
    return row >= 0 && row < rowCount() && column >= 0 && column < m_columns.size();
}

QString RowsTableModel::actionLabel(int row, int column) const
{
    if (!holds(row, column) || !m_columns.at(column).action)
        return {};
    return m_columns.at(column).action(rowAt(row));
}

std::optional<Theme::Tone> RowsTableModel::rowTint(int row) const
{
    if (!m_rowTint || row < 0 || row >= rowCount())
        return std::nullopt;
    return m_rowTint(rowAt(row));
}

std::optional<Theme::Tone> RowsTableModel::cellTone(int row, int column) const
{
    if (!holds(row, column) || !m_columns.at(column).tone)
        return std::nullopt;
    return m_columns.at(column).tone(rowAt(row));
}

QString RowsTableModel::cellText(int row, int column) const
{
    if (!holds(row, column))
        return {};
    const DataColumn& c = m_columns.at(column);
    const QVariantMap& values = rowAt(row);
    // An action column shows its button label as its text, ahead of both format and key.
    if (c.action)
        return c.action(values);
    // Without a formatter the raw value under key is shown; a missing key gives an empty string.
    return c.format ? c.format(values) : values.value(c.key).toString();
}

int RowsTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_source ? m_sourceCount : m_rows.size());
}

int RowsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RowsTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !holds(index.row(), index.column()))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return cellText(index.row(), index.column());
    case ActionRole:
        return actionLabel(index.row(), index.column());
    case Qt::TextAlignmentRole:
        // The alignment flags are returned as an int, as Qt's TextAlignmentRole expects.
        return int(m_columns.at(index.column()).alignment);
    case ToneRole:
        if (const auto tone = cellTone(index.row(), index.column()))
            return int(*tone);
        return {};
    case FillRole:
        // A cell's own tone takes priority over the row tint only when its column has
        // toneFillsCell set; otherwise the row tint, if any, fills the cell.
        if (m_columns.at(index.column()).toneFillsCell) {
            if (const auto tone = cellTone(index.row(), index.column()))
                return int(*tone);
        }
        if (const auto tint = rowTint(index.row()))
            return int(*tint);
        return {};
    default:
        return {};
    }
}

QVariant RowsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns.at(section).header;
    return {};
}
