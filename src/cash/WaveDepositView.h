#pragma once

#include "ui/Page.h"

class ChoicePicker;
class ClockTimer;
class DataTable;
class QLabel;
class QLineEdit;
class QPushButton;
class WaveDepositModel;

// "/depots-wave": the Wave receipt form and the 15 newest receipts of this workstation.
class WaveDepositView final : public Page
{
    Q_OBJECT
public:
    explicit WaveDepositView(WaveDepositModel* model, QWidget* parent = nullptr);

private:
    void showRows();
    void submit();

    WaveDepositModel* m_model;
    QLineEdit* m_reference;
    QLineEdit* m_amount;
    ChoicePicker* m_pupil;
    QLineEdit* m_phone;
    QPushButton* m_save;
    // The rest after a recorded change, so that a double click records once.
    ClockTimer* m_rest;
    QLabel* m_recentTitle;
    DataTable* m_recent;
};
