#pragma once

#include "ui/Page.h"

#include <QCoroTask>

class PaymentDeskModel;
class ChoicePicker;
class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// "/finances": the offline payment form and the last local receipts. Shows what its model says.
class PaymentDeskView final : public Page
{
    Q_OBJECT
public:
    explicit PaymentDeskView(PaymentDeskModel* model, QWidget* parent = nullptr);

    PaymentDeskModel* model() const { return m_model; }
    // The form's submission (the button's click).
    QCoro::Task<void> submit();

private:
    void showDesk();
    void printReceipt(qint64 number);

    PaymentDeskModel* m_model;
    ChoicePicker* m_pupil;
    QLineEdit* m_amount;
    QComboBox* m_method;
    QPushButton* m_submit;
    QVBoxLayout* m_receipts;
};
