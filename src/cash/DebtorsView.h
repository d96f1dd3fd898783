#pragma once

#include "ui/Page.h"

class CounterTile;
class DataTable;
class DebtorsModel;
class QPushButton;

// "/debiteurs": cards, the debtors' table and "🔄 Actualiser"; every figure comes from DebtorsModel.
class DebtorsView final : public Page
{
    Q_OBJECT
public:
    explicit DebtorsView(DebtorsModel* model, QWidget* parent = nullptr);

private:
    void showRows();

    DebtorsModel* m_model;
    QPushButton* m_refresh;
    CounterTile* m_count;
    CounterTile* m_total;
    DataTable* m_table;
};
