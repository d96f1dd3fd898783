#pragma once

#include "ui/Page.h"

class Card;
class DataTable;
class ExamSessionModel;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

// "/examens": the results of an exam session for a class, with a mention per pupil.
class ExamResultsView final : public Page
{
    Q_OBJECT
public:
    // Takes ownership of the model (already loaded).
    explicit ExamResultsView(ExamSessionModel* model, QWidget* parent = nullptr);
    QTableView* table() const { return m_table; }

private:
    void showCounts();
    void showRecent();

    ExamSessionModel* m_model;
    QComboBox* m_classes;
    QComboBox* m_sessions;
    Card* m_entry;
    QTableView* m_table;
    QLabel* m_empty;
    QPushButton* m_save;
    QPushButton* m_print;
    Card* m_recentCard;
    DataTable* m_recent;
};
