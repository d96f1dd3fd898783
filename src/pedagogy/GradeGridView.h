#pragma once

#include "ui/Page.h"

class ChoicePicker;
class GradeGridModel;
class QComboBox;
class QLabel;
class QTableView;

// "/pedagogie": today's marks of a class in one subject. A mark is saved when its field is left.
class GradeGridView final : public Page
{
    Q_OBJECT
public:
    // Takes ownership of the model (already loaded).
    explicit GradeGridView(GradeGridModel* model, QWidget* parent = nullptr);
    QTableView* table() const { return m_table; }

private:
    void showEmptyText();

    GradeGridModel* m_model;
    ChoicePicker* m_classes;
    QComboBox* m_subjects;
    QTableView* m_table;
    QLabel* m_empty;
};
