/*
 * Declares the two pages of the pre-registration flow: a wizard step page built from a
 * PreinscriptionModel, a step number and a Connectivity, and a follow-up page built from a
 * PreinscriptionFollowUp model and a Connectivity. Both pages keep the Connectivity as a
 * reference.
 */
#pragma once

#include "ui/Page.h"
#include "ui/WizardStepPage.h"

class Connectivity;
class PreinscriptionFollowUp;
class PreinscriptionModel;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

// One of the seven steps of "/preinscriptions…": its fields start from the draft; the model checks
// and stores them.
class PreinscriptionStepView final : public WizardStepPage
{
    Q_OBJECT
public:
    // Takes the model as its child.
    PreinscriptionStepView(PreinscriptionModel* model, int step, Connectivity& connectivity, QWidget* parent = nullptr);

    int step() const { return m_step; }

private:
    // With secret left out, the call asks for an ordinary text field.
    QLineEdit* addText(const QString& objectName, const QString& label, const QString& value, bool secret = false);
    void buildFields();
    void submit();
    void submitFamilyAccess();
    void updateLevels();
    void updateAccess();

    PreinscriptionModel* m_model;
    int m_step;
    // Held as a reference, so the Connectivity passed to the constructor must outlive this view.
    Connectivity& m_connectivity;
    // Each widget pointer starts null and stays null until the view creates that widget.
    QLineEdit* m_first = nullptr;
    QLineEdit* m_second = nullptr;
    QLineEdit* m_third = nullptr;
    QLineEdit* m_fourth = nullptr;
    QDateEdit* m_date = nullptr;
    QComboBox* m_choice = nullptr;
    QCheckBox* m_box = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_notice = nullptr;
    QPushButton* m_resume = nullptr;
};

// "/preinscriptions/suivi".
class PreinscriptionFollowUpView final : public Page
{
    Q_OBJECT
public:
    PreinscriptionFollowUpView(PreinscriptionFollowUp* model, Connectivity& connectivity, QWidget* parent = nullptr);

private:
    void refresh();

    PreinscriptionFollowUp* m_model;
    QLabel* m_error;
    QLabel* m_offline;
    QPushButton* m_wave;
};
