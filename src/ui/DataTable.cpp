/*
 * A QTableView over a RowsTableModel. ActionDelegate paints each cell that carries an ActionRole
 * label as a push button, and colours cells from the model's ToneRole and FillRole. Mouse clicks
 * and Enter or Space all reach triggerAction, which emits actionTriggered with the row and the
 * column's key. An empty text is painted over the viewport and also set as the accessible
 * description, and both are refreshed on every model reset.
 */
#include "ui/DataTable.h"

#include "ui/Theme.h"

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
        // Cells without an action label are painted as ordinary text.
        if (label.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The fill is painted first, so the button drawn next sits on top of it.
        if (const QVariant fill = index.data(RowsTableModel::FillRole); fill.isValid())
            painter->fillRect(option.rect, Theme::toneBackground(Theme::Tone(fill.toInt())));
        QStyleOptionButton button;
        button.rect = buttonRect(option.rect, option.fontMetrics.horizontalAdvance(label));
        button.text = label;
        // The button is always drawn enabled, and only the cell's focus state is passed on.
        button.state = QStyle::State_Enabled | (option.state & QStyle::State_HasFocus);
        const QWidget* widget = option.widget;
        // Without a widget, it falls back to the application style.
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        // Only the release of a left click on an action cell triggers it; press events go to the
        // base class.
        if (event->type() == QEvent::MouseButtonRelease && !index.data(RowsTableModel::ActionRole).toString().isEmpty()) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                m_table->triggerAction(index.row(), index.column());
                // Returning true consumes the release, so the base class does not handle it as
                // well.
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

protected:
    // The model names tones; the theme gives their colours.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (const QVariant tone = index.data(RowsTableModel::ToneRole); tone.isValid())
            option->palette.setColor(QPalette::Text, Theme::toneColor(Theme::Tone(tone.toInt())));
        if (const QVariant fill = index.data(RowsTableModel::FillRole); fill.isValid())
            option->backgroundBrush = Theme::toneBackground(Theme::Tone(fill.toInt()));
    }

private:
    static QRect buttonRect(const QRect& cell, int textWidth)
    {
        // The button is the text width plus 24 px of padding, capped at the cell width minus 8: in
        // a 100 px cell, 90 px of text gives min(92, 114) = 92.
        const int width = std::min(cell.width() - 8, textWidth + 24);
        // The button is inset 4 px from the left and 3 px from the top and bottom; the max(0)
        // calls keep a very small cell from giving a negative size.
        return QRect(cell.left() + 4, cell.top() + 3, std::max(0, width), std::max(0, cell.height() - 6));
    }

    DataTable* m_table;
};
} // namespace
#include <QStringList>

DataTable::DataTable(QList<DataColumn> columns, const QString& emptyText, QWidget* parent)
    : QTableView(parent), m_model(new RowsTableModel(std::move(columns), this)), m_emptyText(emptyText)
{
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Cells cannot be edited, so a click reaches the delegate's editorEvent as an action and never
    // opens an editor.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    verticalHeader()->setVisible(false);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    setItemDelegate(new ActionDelegate(this));
    // Each reset can empty or fill the table, so the description and the painted text are
    // recomputed.
    connect(m_model, &QAbstractItemModel::modelReset, this, &DataTable::describeEmptiness);
    // A name for assistive technologies until the view gives the table its own title.
    QStringList headers;
    for (int column = 0; column < m_model->columnCount(); ++column)
        headers.append(m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
    // Columns with blank titles, such as an untitled action column, are left out of the name:
    // columns "Élève" and "" give "Tableau : Élève".
    headers.removeAll(QString());
    setAccessibleName(headers.isEmpty() ? QStringLiteral("Tableau") : QStringLiteral("Tableau : ") + headers.join(QStringLiteral(", ")));
    // Sets the description for the initial rows before any reset happens.
    describeEmptiness();
}

void DataTable::setRowTint(std::function<std::optional<Theme::Tone>(const QVariantMap& row)> tint)
{
    m_model->setRowTint(std::move(tint));
}

bool DataTable::triggerAction(int row, int column)
{
    // Cells without an action label return false, which lets the key handler try other columns.
    if (m_model->actionLabel(row, column).isEmpty())
        return false;
    // Emits the column's key rather than its index, so listeners do not depend on the column
    // order.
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
        // Takes the first action cell from the left in the current row.
        for (int column = 0; column < m_model->columnCount(); ++column) {
            if (triggerAction(current.row(), column))
                return;
        }
    }
    // Other keys, and presses on rows without an action, keep the default table behaviour.
    QTableView::keyPressEvent(event);
}

void DataTable::setRows(QList<QVariantMap> rows)
{
    m_model->setRows(std::move(rows));
}

void DataTable::setRowSource(qsizetype count, std::function<QVariantMap(qsizetype index)> row)
{
    m_model->setRowSource(count, std::move(row));
}

void DataTable::setEmptyText(const QString& text)
{
    m_emptyText = text;
    describeEmptiness();
}

// Assistive technologies read the empty text as the table's description; the view draws it.
void DataTable::describeEmptiness()
{
    // The description holds the empty text only while isShowingEmptyText is true. The viewport
    // update makes paintEvent add or remove the painted text.
    setAccessibleDescription(isShowingEmptyText() ? m_emptyText : QString());
    viewport()->update();
}

void DataTable::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    // The rows are painted first, then the text on top of them; nothing extra is drawn when the
    // empty text is blank.
    if (!isShowingEmptyText() || m_emptyText.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(Theme::Color::inkSecondary);
    // The text is inset 12 px on each side, centred horizontally at the top, and wrapped.
    const QRect area = viewport()->rect().adjusted(12, 12, -12, -12);
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_emptyText);
}
