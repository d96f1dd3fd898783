/*
 * Builds the clock-in desk page: one table bound to ClockInModel, whose arrival and departure
 * cells are painted by a delegate as rounded buttons or time badges, with no widget per row. A
 * left-button release on a button cell (through the delegate) and Return, Enter or Space on the
 * current cell (through the table subclass) call the same callback, which forwards to activate.
 * activate checks that the cell is still a button, clears the message band and asks the model to
 * clock "IN" for the arrival column and "OUT" otherwise. The model's failed signal feeds the
 * page's failure report, and each model reset redoes the span of the notice row.
 */
#include "attendance/ClockInView.h"

#include "attendance/ClockInModel.h"
#include "ui/Badge.h"
#include "ui/MessageBand.h"
#include "ui/Theme.h"
#include "ui/ViewHeader.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Draws the clocking cells (a button, or the time on a badge) without a widget per row, and
// reports a press on a button cell.
class ClockCellDelegate final : public QStyledItemDelegate
{
public:
    using Activate = std::function<void(const QModelIndex&)>;
    // The delegate keeps its own copy of the callback. It is parented to the table, so it is
    // destroyed with the table.
    ClockCellDelegate(Activate activate, QObject* parent) : QStyledItemDelegate(parent), m_activate(std::move(activate))
    {
    }

    // Text cells (names, roles, the empty notice) use the default painting. Every other kind gets
    // a rounded box sized to its text: a text 60 px wide gives a box 88 px wide, starting 8 px in
    // from the cell's left. In a 42 px row the box is 32 px tall.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // An invalid or missing CellRole value reads back as the enum's first value, Text, so such
        // cells get the default painting.
        const auto cell = index.data(ClockInModel::CellRole).value<ClockInModel::Cell>();
        if (cell == ClockInModel::Cell::Text) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QString text = index.data().toString();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QFont font = option.font;
        font.setWeight(QFont::DemiBold);
        painter->setFont(font);
        const int width = painter->fontMetrics().horizontalAdvance(text) + 28;
        QRect box(option.rect.left() + 8, option.rect.top() + 5, width, option.rect.height() - 10);
        QColor fill;
        QColor ink;
        // A badge's colour depends only on its column: the good tone for an arrival and the alarm
        // tone for a departure.
        if (cell == ClockInModel::Cell::Badge) {
            const Theme::Tone tone =
                index.column() == ClockInModel::ArrivalColumn ? Theme::Tone::Good : Theme::Tone::Alarm;
            fill = Theme::toneBackground(tone);
            ink = Theme::toneColor(tone);
        } else if (cell == ClockInModel::Cell::Button) {
            fill = Theme::Color::forest;
            ink = Qt::white;
        } else {
            fill = Theme::Color::paper4;
            ink = Theme::Color::inkSecondary;
        }
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(box, 8, 8);
        // Selection is turned off, so this gold ring, drawn 2 px outside the box, is the only mark
        // of the cell that Enter or Space will act on.
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(Theme::Color::gold, 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(box.adjusted(-2, -2, 2, 2), 9, 9);
        }
        painter->setPen(ink);
        painter->drawText(box, Qt::AlignCenter, text);
        painter->restore();
    }

    // For example, a default hint of 90×20 becomes 150×40: the width grows by 40 with a floor of
    // 150, and the height has a floor of 40.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), 40));
        size.setWidth(std::max(size.width() + 40, 150));
        return size;
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        // Only a left-button release on a Button cell is consumed. Returning true stops the view
        // from handling that release further. Presses and every other event go to the base class.
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
            index.data(ClockInModel::CellRole).value<ClockInModel::Cell>() == ClockInModel::Cell::Button) {
            m_activate(index);
            return true;
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    Activate m_activate;
};

// Enter or Space on a button cell clocks it, as a click would.
class ClockTable final : public QTableView
{
public:
    using Activate = std::function<void(const QModelIndex&)>;
    ClockTable(Activate activate, QWidget* parent) : QTableView(parent), m_activate(std::move(activate)) {}

protected:
    // The key is consumed on any valid current cell, even a text or badge cell; activate then
    // discards cells that are not buttons. Arrow keys and all other keys keep the table's normal
    // navigation.
    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && currentIndex().isValid()) {
            m_activate(currentIndex());
            event->accept();
            return;
        }
        QTableView::keyPressEvent(event);
    }

private:
    Activate m_activate;
};

} // namespace

ClockInView::ClockInView(ClockInModel* model, QWidget* parent)
    : Page(QStringLiteral("⏱️ Pointage RH (Hors-Ligne)"), {}, parent), m_model(model)
{
    // Reparenting makes the page own the model, so the model is destroyed with the view.
    m_model->setParent(this);
    header()->offlineBadge()->setText(QStringLiteral("Mode Hors-Ligne Actif"));
    QVBoxLayout* layout = body();

    // One callback serves both the delegate and the table, so a click and a key press reach the
    // same activate.
    const auto activate = [this](const QModelIndex& index) { this->activate(index); };
    m_table = new ClockTable(activate, this);
    m_table->setObjectName(QStringLiteral("clockInTable"));
    m_table->setAccessibleName(QStringLiteral("Pointage des employés"));
    m_table->setModel(m_model);
    m_table->setItemDelegate(new ClockCellDelegate(activate, m_table));
    // With no edit triggers, a double-click or typing never opens an editor on a cell. With tab
    // navigation off, Tab leaves the table instead of moving between cells.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setTabKeyNavigation(false);
    m_table->verticalHeader()->setVisible(false);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(42);
    auto* columns = m_table->horizontalHeader();
    columns->setSectionResizeMode(ClockInModel::EmployeeColumn, QHeaderView::Stretch);
    columns->setSectionResizeMode(ClockInModel::RoleColumn, QHeaderView::Interactive);
    columns->setSectionResizeMode(ClockInModel::ArrivalColumn, QHeaderView::Fixed);
    columns->setSectionResizeMode(ClockInModel::DepartureColumn, QHeaderView::Fixed);
    columns->resizeSection(ClockInModel::RoleColumn, 180);
    columns->resizeSection(ClockInModel::ArrivalColumn, 170);
    columns->resizeSection(ClockInModel::DepartureColumn, 170);
    // When the model is empty, its single notice row is spanned across all four columns. Clearing
    // the spans first means a reload that brings in employees drops the old span. The span is only
    // redone on a model reset.
    const auto updateSpan = [this] {
        m_table->clearSpans();
        if (m_model->isEmpty())
            m_table->setSpan(0, 0, 1, ClockInModel::ColumnCount);
    };
    updateSpan();
    connect(m_model, &QAbstractItemModel::modelReset, this, updateSpan);
    connect(m_model, &ClockInModel::failed, this, [this](const QString& text) { reportFailure(text); });
    layout->addWidget(m_table, 1);
}

void ClockInView::activate(const QModelIndex& index)
{
    // This check is needed because the keyboard path forwards any current index, not only button
    // cells.
    if (index.data(ClockInModel::CellRole).value<ClockInModel::Cell>() != ClockInModel::Cell::Button)
        return;
    messages()->clearMessage();
    // Any button cell outside the arrival column is taken as a departure; the model has only these
    // two clocking columns.
    const QString type =
        index.column() == ClockInModel::ArrivalColumn ? ClockInModel::inType() : ClockInModel::outType();
    // The Outcome returned by clock is not used here. Failures reach the page only through the
    // model's failed signal connected in the constructor.
    m_model->clock(index.row(), type);
}
