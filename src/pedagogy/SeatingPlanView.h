#pragma once

#include <QHash>
#include <QWidget>

class MessageBand;
class QComboBox;
class QLabel;
class QPushButton;
class SeatingPlanModel;
class ViewHeader;

// "/plan-classe": the pupils of a class on a 5 × 6 seating grid.
class SeatingPlanView final : public QWidget
{
    Q_OBJECT
public:
    // Takes ownership of the model (already loaded).
    explicit SeatingPlanView(SeatingPlanModel* model, QWidget* parent = nullptr);
    ViewHeader* header() const { return m_header; }
    QComboBox* seat(const QString& key) const { return m_seats.value(key); }

private:
    void showPlan();

    SeatingPlanModel* m_model;
    ViewHeader* m_header;
    QComboBox* m_classes;
    QLabel* m_count;
    QHash<QString, QComboBox*> m_seats;
    QPushButton* m_save;
    MessageBand* m_message;
};
