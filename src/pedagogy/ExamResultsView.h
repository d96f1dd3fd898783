#pragma once

#include <QWidget>

class Card;
class DataTable;
class ExamSessionModel;
class MessageBand;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class ViewHeader;

// "/examens": the results of an exam session for a class, with a mention per pupil.
class ExamResultsView final : public QWidget
{
    Q_OBJECT
public:
    // Takes ownership of the model (already loaded).
    explicit ExamResultsView(ExamSessionModel* model, QWidget* parent = nullptr);
    ViewHeader* header() const { return m_header; }
    QTableView* table() const { return m_table; }

private:
    void showCounts();
    void showRecent();

    ExamSessionModel* m_model;
    ViewHeader* m_header;
    QComboBox* m_classes;
    QComboBox* m_sessions;
    Card* m_entry;
    QTableView* m_table;
    QLabel* m_empty;
    QPushButton* m_save;
    QPushButton* m_print;
    MessageBand* m_message;
    Card* m_recentCard;
    DataTable* m_recent;
};
