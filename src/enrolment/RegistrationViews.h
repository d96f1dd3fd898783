#pragma once

#include "ui/Page.h"
#include "ui/WizardStepPage.h"

class ClassConfirmationModel;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class RegistrationModel;

// One of the three steps of "/inscriptions…". Steps 1 and 2 open empty; step 3 shows the summary.
class RegistrationStepView final : public WizardStepPage
{
    Q_OBJECT
public:
    // Takes the model as its child.
    RegistrationStepView(RegistrationModel* model, int step, QWidget* parent = nullptr);

    int step() const { return m_step; }

private:
    QLineEdit* addText(const QString& objectName, const QString& label);
    void submit();
    void showSummary();
    void updateSaving();

    RegistrationModel* m_model;
    int m_step;
    QLineEdit* m_first = nullptr;
    QLineEdit* m_second = nullptr;
    QLineEdit* m_third = nullptr;
    QDateEdit* m_date = nullptr;
    QComboBox* m_choice = nullptr;
    QWidget* m_summary = nullptr;
};

// "/director/classes-a-confirmer" and "/director/classes-a-confirmer/:id".
class ClassConfirmationView final : public Page
{
    Q_OBJECT
public:
    // Takes the model as its child; registrationId empty: the list.
    ClassConfirmationView(ClassConfirmationModel* model, const QString& registrationId, QWidget* parent = nullptr);

private:
    void refresh();
    void confirm();

    ClassConfirmationModel* m_model;
    bool m_isList;
    QLabel* m_status;
    QVBoxLayout* m_rows = nullptr;
    QComboBox* m_choice = nullptr;
    QPushButton* m_confirm = nullptr;
};
