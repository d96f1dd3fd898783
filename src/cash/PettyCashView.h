#pragma once

#include "ui/Page.h"

class CounterTile;
class DataTable;
class PettyCashModel;
class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

// "/mouvements-caisse": petty-cash withdrawals and deposits, recorded offline.
class PettyCashView final : public Page
{
    Q_OBJECT
public:
    explicit PettyCashView(PettyCashModel* model, QWidget* parent = nullptr);

    // The form's submission (the button's click, Enter in a field).
    void submit();

private:
    void showMovements();

    PettyCashModel* m_model;
    CounterTile* m_withdrawals;
    CounterTile* m_deposits;
    QComboBox* m_type;
    QLineEdit* m_amount;
    QLineEdit* m_motif;
    QLineEdit* m_beneficiaire;
    QPushButton* m_submit;
    QWidget* m_list;
    DataTable* m_table;
};
