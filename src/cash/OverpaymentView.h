#pragma once

#include "ui/Page.h"

class ChoicePicker;
class ClockTimer;
class DataTable;
class OverpaymentModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// "/trop-percus": the settlement form for the overpaid pupils and the history of settlements.
class OverpaymentView final : public Page
{
    Q_OBJECT
public:
    explicit OverpaymentView(OverpaymentModel* model, QWidget* parent = nullptr);

private:
    void showRows();
    void prefillAmount(const QString& studentId);
    void submit();

    OverpaymentModel* m_model;
    QWidget* m_empty;
    QWidget* m_form;
    ChoicePicker* m_pupil;
    QLineEdit* m_amount;
    QComboBox* m_kind;
    QLineEdit* m_reason;
    QPushButton* m_save;
    // The rest after a recorded change, so that a double click records once.
    ClockTimer* m_rest;
    QLabel* m_historyTitle;
    DataTable* m_history;
};
