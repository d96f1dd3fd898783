#pragma once

#include <QWidget>

class ChoicePicker;
class GradeGridModel;
class MessageBand;
class QComboBox;
class QLabel;
class QTableView;
class ViewHeader;

// "/pedagogie": today's marks of a class in one subject. A mark is saved when its field is left.
class GradeGridView final : public QWidget
{
    Q_OBJECT
public:
    // Takes ownership of the model (already loaded).
    explicit GradeGridView(GradeGridModel* model, QWidget* parent = nullptr);
    ViewHeader* header() const { return m_header; }
    QTableView* table() const { return m_table; }

private:
    void showEmptyText();

    GradeGridModel* m_model;
    ViewHeader* m_header;
    ChoicePicker* m_classes;
    QComboBox* m_subjects;
    MessageBand* m_message;
    QTableView* m_table;
    QLabel* m_empty;
};
