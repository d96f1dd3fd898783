#pragma once

#include "cash/CashierDeskModels.h"
#include "ui/Page.h"

#include <QWidget>

#include <functional>

class Connectivity;
class InterfaceServices;
class MessageBand;
class QLabel;
class QLineEdit;
class QComboBox;
class QPushButton;
class QVBoxLayout;

// The cash home ("/caissiere"): a snapshot page over /comptable/dashboard.
namespace CashHomeView {
QWidget* create(InterfaceServices& services, std::function<void(const QString&)> navigate);
}

// "Paiements en attente", "Débiteurs", "Dépôts Wave": a list loaded once from the service.
class CashierDeskListView final : public Page
{
    Q_OBJECT
public:
    CashierDeskListView(CashierDeskList* model, std::function<void(const QString&)> navigate,
                        QWidget* parent = nullptr);

private:
    void show();

    CashierDeskList* m_model;
    std::function<void(const QString&)> m_navigate;
    QLabel* m_loading;
    QLabel* m_summary;
    QLabel* m_empty;
    QWidget* m_rows = nullptr;
};

// "Encaisser": one payment for the pupil of the address.
class CashierDeskPaymentView final : public Page
{
    Q_OBJECT
public:
    CashierDeskPaymentView(CashierDeskPayment* model, std::function<void(const QString&)> navigate,
                           QWidget* parent = nullptr);

private:
    void show();

    CashierDeskPayment* m_model;
    QList<QPushButton*> m_targets;
    QLineEdit* m_amount;
    QComboBox* m_mode;
    QPushButton* m_submit;
    MessageBand* m_success;
};
