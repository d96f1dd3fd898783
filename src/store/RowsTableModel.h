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
    // The rows given to setRows(); empty while a row source is set.
    const QList<QVariantMap>& rows() const { return m_rows; }
    // Rows made only when a cell asks for them: `count` rows, row i built by `row(i)` from what the caller
    // keeps (a model's own structs), so that showing a list of tens of thousands builds nothing up front.
    void setRowSource(qsizetype count, std::function<QVariantMap(qsizetype index)> row);
    // Row i, whichever way the rows were given; an empty map out of range.
    QVariantMap row(qsizetype index) const;
    QString cellText(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    bool holds(int row, int column) const;
    // The row behind a cell; a built row is kept until another one is asked for (a row's cells come together).
    const QVariantMap& rowAt(int row) const;

    QList<DataColumn> m_columns;
    QList<QVariantMap> m_rows;
    qsizetype m_sourceCount = 0;
    std::function<QVariantMap(qsizetype index)> m_source;
    mutable qsizetype m_builtIndex = -1;
    mutable QVariantMap m_built;
    std::function<std::optional<Theme::Tone>(const QVariantMap& row)> m_rowTint;
};
