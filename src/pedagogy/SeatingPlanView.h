#pragma once

#include <QHash>
#include "ui/Page.h"

class QComboBox;
class QLabel;
class QPushButton;
class SeatingPlanModel;

// "/plan-classe": the pupils of a class on a 5 × 6 seating grid.
class SeatingPlanView final : public Page
{
    Q_OBJECT
public:
    // Takes ownership of the model (already loaded).
    explicit SeatingPlanView(SeatingPlanModel* model, QWidget* parent = nullptr);
    QComboBox* seat(const QString& key) const { return m_seats.value(key); }

private:
    void showPlan();

    SeatingPlanModel* m_model;
    QComboBox* m_classes;
    QLabel* m_count;
    QHash<QString, QComboBox*> m_seats;
    QPushButton* m_save;
};
