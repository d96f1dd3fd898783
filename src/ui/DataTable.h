#pragma once

#include "ui/Theme.h"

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
};

// Rows keyed by column name (as the database returns them), shown through DataColumns.
// With no row, one spanning row shows the empty text.
class RowsTableModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit RowsTableModel(QList<DataColumn> columns, QString emptyText, QObject* parent = nullptr);

    void setRows(QList<QVariantMap> rows);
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
};

class DataTable final : public QTableView
{
    Q_OBJECT
public:
    DataTable(QList<DataColumn> columns, const QString& emptyText, QWidget* parent = nullptr);
    void setRows(QList<QVariantMap> rows);
    RowsTableModel* rowsModel() const { return m_model; }

private:
    void updateSpan();
    RowsTableModel* m_model;
};
