#pragma once

#include <QTableView>

#include "store/RowsTableModel.h"

// A table of rows (RowsTableModel) drawn in the theme's tones, with its action cells drawn as buttons
// and, while it holds no row, its empty text written across the view.
class DataTable final : public QTableView
{
    Q_OBJECT
public:
    DataTable(QList<DataColumn> columns, const QString& emptyText, QWidget* parent = nullptr);
    void setRows(QList<QVariantMap> rows);
    // Rows built only when drawn (RowsTableModel::setRowSource): for lists of tens of thousands.
    void setRowSource(qsizetype count, std::function<QVariantMap(qsizetype index)> row);
    RowsTableModel* rowsModel() const { return m_model; }
    void setRowTint(std::function<std::optional<Theme::Tone>(const QVariantMap& row)> tint);
    // Reports the action of that cell, when it shows one (the delegate's click, the keyboard, tests).
    bool triggerAction(int row, int column);

    // What the table says while it holds no row ("Chargement..." until the first read, then the view's own).
    void setEmptyText(const QString& text);
    QString emptyText() const { return m_emptyText; }
    bool isShowingEmptyText() const { return m_model->rowCount() == 0; }

Q_SIGNALS:
    void actionTriggered(int row, const QString& key);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void describeEmptiness();

    RowsTableModel* m_model;
    QString m_emptyText;
};
