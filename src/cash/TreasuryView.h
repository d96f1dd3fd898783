#pragma once

#include "ui/Page.h"

class CounterTile;
class QGridLayout;
class QLabel;
class QPushButton;
class TreasuryModel;

// "/tresorerie-locale": the till's position, printable.
class TreasuryView final : public Page
{
    Q_OBJECT
public:
    explicit TreasuryView(TreasuryModel* model, QWidget* parent = nullptr);

    // Prints the position (the document part of the page, without its title bar and button).
    bool printPosition();
    QWidget* document() const { return m_document; }

private:
    void showPosition();

    TreasuryModel* m_model;
    QWidget* m_document;
    QPushButton* m_print;
    CounterTile* m_received;
    CounterTile* m_withdrawals;
    CounterTile* m_net;
    QGridLayout* m_methods;
};
