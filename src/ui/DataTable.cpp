#include "ui/DataTable.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {
// Draws the action cells of a table as push buttons; the table reports the click.
class ActionDelegate final : public QStyledItemDelegate
{
public:
    explicit ActionDelegate(DataTable* table) : QStyledItemDelegate(table), m_table(table) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString label = index.data(RowsTableModel::ActionRole).toString();
        if (label.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QVariant fill = index.data(Qt::BackgroundRole);
        if (fill.canConvert<QColor>() && fill.value<QColor>().isValid())
            painter->fillRect(option.rect, fill.value<QColor>());
        QStyleOptionButton button;
        button.rect = buttonRect(option.rect, option.fontMetrics.horizontalAdvance(label));
        button.text = label;
        button.state = QStyle::State_Enabled | (option.state & QStyle::State_HasFocus);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        if (event->type() == QEvent::MouseButtonRelease && !index.data(RowsTableModel::ActionRole).toString().isEmpty()) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                m_table->triggerAction(index.row(), index.column());
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    static QRect buttonRect(const QRect& cell, int textWidth)
    {
        const int width = std::min(cell.width() - 8, textWidth + 24);
        return QRect(cell.left() + 4, cell.top() + 3, std::max(0, width), std::max(0, cell.height() - 6));
    }

    DataTable* m_table;
};
} // namespace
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

void RowsTableModel::setEmptyText(const QString& text)
{
    m_emptyText = text;
    if (m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(0, 0));
}

void RowsTableModel::setRowTint(std::function<std::optional<Theme::Tone>(const QVariantMap& row)> tint)
{
    beginResetModel();
    m_rowTint = std::move(tint);
    endResetModel();
}

QString RowsTableModel::actionLabel(int row, int column) const
{
    if (m_rows.isEmpty() || row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size()
        || !m_columns.at(column).action)
        return {};
    return m_columns.at(column).action(m_rows.at(row));
}

std::optional<Theme::Tone> RowsTableModel::rowTint(int row) const
{
    if (!m_rowTint || row < 0 || row >= m_rows.size())
        return std::nullopt;
    return m_rowTint(m_rows.at(row));
}

QString RowsTableModel::cellText(int row, int column) const
{
    if (m_rows.isEmpty())
        return row == 0 && column == 0 ? m_emptyText : QString();
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return {};
    const DataColumn& c = m_columns.at(column);
    const QVariantMap& values = m_rows.at(row);
    if (c.action)
        return c.action(values);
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
    if (role == RowsTableModel::ActionRole)
        return actionLabel(index.row(), index.column());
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
    if (role == Qt::BackgroundRole && !m_rows.isEmpty() && index.row() < m_rows.size()) {
        if (const auto tint = rowTint(index.row()))
            return Theme::toneBackground(*tint);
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
    setItemDelegate(new ActionDelegate(this));
    connect(m_model, &QAbstractItemModel::modelReset, this, &DataTable::updateSpan);
    updateSpan();
    // A name for assistive technologies until the view gives the table its own title.
    QStringList headers;
    for (int column = 0; column < m_model->columnCount(); ++column)
        headers.append(m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
    headers.removeAll(QString());
    setAccessibleName(headers.isEmpty() ? QStringLiteral("Tableau") : QStringLiteral("Tableau : ") + headers.join(QStringLiteral(", ")));
}

void DataTable::setRowTint(std::function<std::optional<Theme::Tone>(const QVariantMap& row)> tint)
{
    m_model->setRowTint(std::move(tint));
}

bool DataTable::triggerAction(int row, int column)
{
    if (m_model->actionLabel(row, column).isEmpty())
        return false;
    Q_EMIT actionTriggered(row, m_model->column(column).key);
    return true;
}

void DataTable::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    const bool press = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    if (press && current.isValid()) {
        // Enter on a row reaches its action even when the focus sits on another cell of that row.
        if (triggerAction(current.row(), current.column()))
            return;
        for (int column = 0; column < m_model->columnCount(); ++column) {
            if (triggerAction(current.row(), column))
                return;
        }
    }
    QTableView::keyPressEvent(event);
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
