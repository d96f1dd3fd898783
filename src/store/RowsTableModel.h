#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QVariantMap>

#include <functional>
#include <optional>

#include "ui/Tone.h"

// One column of a rows table: its header, the row key it shows, and an optional formatter.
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

// Rows keyed by column name (as the database returns them), shown through DataColumns. Texts are
// formatted when a cell is asked for, so a list of thousands of rows costs nothing until it is drawn.
// Tones are given as roles; the view maps them to colours. With no row the model is empty: the view
// shows its own empty text.
class RowsTableModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Role {
        ActionRole = Qt::UserRole + 1, // the label of an action cell (empty: none)
        ToneRole,                      // the cell's text tone (Theme::Tone as int), when it has one
        FillRole,                      // the tone whose light colour fills the cell (its own, or its row's tint)
    };

    explicit RowsTableModel(QList<DataColumn> columns, QObject* parent = nullptr);
    // Set: every cell of a row with a tone is filled with that tone's light colour (an overdue line).
    void setRowTint(std::function<std::optional<Theme::Tone>(const QVariantMap& row)> tint);
    QString actionLabel(int row, int column) const;
    std::optional<Theme::Tone> rowTint(int row) const;
    std::optional<Theme::Tone> cellTone(int row, int column) const;
    const DataColumn& column(int column) const { return m_columns.at(column); }

    void setRows(QList<QVariantMap> rows);
    const QList<QVariantMap>& rows() const { return m_rows; }
    QString cellText(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    bool holds(int row, int column) const;

    QList<DataColumn> m_columns;
    QList<QVariantMap> m_rows;
    std::function<std::optional<Theme::Tone>(const QVariantMap& row)> m_rowTint;
};
