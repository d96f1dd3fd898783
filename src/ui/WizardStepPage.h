#pragma once

#include "ui/Page.h"

class QFormLayout;
class QLabel;
class QPushButton;

// One step of a wizard: the wizard's heading, "Étape n/N — subtitle", the back link to the previous
// step, the error band, a form and the submit button ("Continuer →" unless the step says otherwise).
// Enter anywhere in the form submits.
class WizardStepPage : public Page
{
    Q_OBJECT
public:
    WizardStepPage(const QString& heading, int step, int stepCount, const QString& subtitle, QWidget* parent = nullptr);

    static QString stepLine(int step, int stepCount, const QString& subtitle);

    QFormLayout* form() const { return m_form; }
    QPushButton* submitButton() const { return m_submit; }
    // The band above the form; empty text clears it.
    void showError(const QString& text);

Q_SIGNALS:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QFormLayout* m_form;
    QPushButton* m_submit;
};
