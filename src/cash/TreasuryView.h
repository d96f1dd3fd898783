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
    // schoolName heads the printed position.
    TreasuryView(TreasuryModel* model, QString schoolName, QWidget* parent = nullptr);

    // Prints the position as a whole document (never the window: no title bar, no button).
    bool printPosition();
    QWidget* document() const { return m_document; }

private:
    void showPosition();

    TreasuryModel* m_model;
    QString m_schoolName;
    QWidget* m_document;
    QPushButton* m_print;
    CounterTile* m_received;
    CounterTile* m_withdrawals;
    CounterTile* m_net;
    QGridLayout* m_methods;
};
