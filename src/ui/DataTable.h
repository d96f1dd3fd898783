#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QTableView>
#include <QVariantMap>

#include <functional>
#include <optional>

#include "ui/Theme.h"

// One column of a DataTable: its header, the row key it shows, and an optional formatter.
struct DataColumn
{
    QString header;
    QString key;
    std::function<QString(const QVariantMap& row)> format = {};
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    // Set: the cell's text takes that tone's colour (an amount in red, a gap in green); none keeps the ink.
    std::function<std::optional<Theme::Tone>(const QVariantMap& row)> tone = {};
    // With a tone: the cell is also filled with the tone's light colour, as a badge would be.
    bool toneFillsCell = false;
    // Set: the cell is drawn as a button with this label (an empty label: no button). A click, or Enter or
    // Space on the cell, reports DataTable::actionTriggered. Drawn by the table's delegate, no widget per row.
    std::function<QString(const QVariantMap& row)> action = {};
};

// Rows keyed by column name (as the database returns them), shown through DataColumns.
// With no row, one spanning row shows the empty text.
class RowsTableModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    // The label of an action cell (empty: none), for the delegate.
    static constexpr int ActionRole = Qt::UserRole + 1;

    explicit RowsTableModel(QList<DataColumn> columns, QString emptyText, QObject* parent = nullptr);
    // Set: every cell of a row with a tone is filled with that tone's light colour (an overdue line).
    void setRowTint(std::function<std::optional<Theme::Tone>(const QVariantMap& row)> tint);
    QString actionLabel(int row, int column) const;
    std::optional<Theme::Tone> rowTint(int row) const;
    const DataColumn& column(int column) const { return m_columns.at(column); }

    void setRows(QList<QVariantMap> rows);
    // The text of the empty table ("Chargement..." until the first read, then the view's own).
    void setEmptyText(const QString& text);
    const QList<QVariantMap>& rows() const { return m_rows; }
    bool isShowingEmptyText() const { return m_rows.isEmpty(); }
    QString cellText(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<DataColumn> m_columns;
    QString m_emptyText;
    QList<QVariantMap> m_rows;
    std::function<std::optional<Theme::Tone>(const QVariantMap& row)> m_rowTint;
};

class DataTable final : public QTableView
{
    Q_OBJECT
public:
    DataTable(QList<DataColumn> columns, const QString& emptyText, QWidget* parent = nullptr);
    void setRows(QList<QVariantMap> rows);
    RowsTableModel* rowsModel() const { return m_model; }
    void setRowTint(std::function<std::optional<Theme::Tone>(const QVariantMap& row)> tint);
    // Reports the action of that cell, when it shows one (the delegate's click, the keyboard, tests).
    bool triggerAction(int row, int column);

Q_SIGNALS:
    void actionTriggered(int row, const QString& key);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateSpan();
    RowsTableModel* m_model;
};
