#include "ui/DataTable.h"

#include <QHeaderView>
#include <QStringList>

RowsTableModel::RowsTableModel(QList<DataColumn> columns, QString emptyText, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns)), m_emptyText(std::move(emptyText))
{
}

void RowsTableModel::setRows(QList<QVariantMap> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

QString RowsTableModel::cellText(int row, int column) const
{
    if (m_rows.isEmpty())
        return row == 0 && column == 0 ? m_emptyText : QString();
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return {};
    const DataColumn& c = m_columns.at(column);
    const QVariantMap& values = m_rows.at(row);
    return c.format ? c.format(values) : values.value(c.key).toString();
}

int RowsTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : std::max<int>(1, int(m_rows.size()));
}

int RowsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RowsTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return cellText(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return m_rows.isEmpty() ? QVariant(Qt::AlignCenter) : QVariant(m_columns.at(index.column()).alignment);
    if ((role == Qt::ForegroundRole || role == Qt::BackgroundRole) && !m_rows.isEmpty() &&
        index.row() < m_rows.size() && m_columns.at(index.column()).tone) {
        const auto tone = m_columns.at(index.column()).tone(m_rows.at(index.row()));
        if (tone && role == Qt::ForegroundRole)
            return Theme::toneColor(*tone);
        if (tone && m_columns.at(index.column()).toneFillsCell)
            return Theme::toneBackground(*tone);
    }
    return {};
}

QVariant RowsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns.at(section).header;
    return {};
}

Qt::ItemFlags RowsTableModel::flags(const QModelIndex& index) const
{
    if (m_rows.isEmpty())
        return Qt::NoItemFlags;
    return QAbstractTableModel::flags(index);
}

DataTable::DataTable(QList<DataColumn> columns, const QString& emptyText, QWidget* parent)
    : QTableView(parent), m_model(new RowsTableModel(std::move(columns), emptyText, this))
{
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    verticalHeader()->setVisible(false);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    connect(m_model, &QAbstractItemModel::modelReset, this, &DataTable::updateSpan);
    updateSpan();
    // A name for assistive technologies until the view gives the table its own title.
    QStringList headers;
    for (int column = 0; column < m_model->columnCount(); ++column)
        headers.append(m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
    headers.removeAll(QString());
    setAccessibleName(headers.isEmpty() ? QStringLiteral("Tableau") : QStringLiteral("Tableau : ") + headers.join(QStringLiteral(", ")));
}

void DataTable::setRows(QList<QVariantMap> rows)
{
    m_model->setRows(std::move(rows));
}

void DataTable::updateSpan()
{
    clearSpans();
    if (m_model->isShowingEmptyText() && m_model->columnCount() > 1)
        setSpan(0, 0, 1, m_model->columnCount());
}
