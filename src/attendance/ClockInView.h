#pragma once

#include "ui/Page.h"

class ClockInModel;
class QTableView;

// "/pointage": the staff clock-in desk. One table over the model; the clocking cells are drawn as
// buttons or badges and answer a click, Enter or Space.
class ClockInView final : public Page
{
    Q_OBJECT
public:
    // Takes the loaded model as its child.
    explicit ClockInView(ClockInModel* model, QWidget* parent = nullptr);

    ClockInModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }

private:
    void activate(const QModelIndex& index);

    ClockInModel* m_model;
    QTableView* m_table;
};
