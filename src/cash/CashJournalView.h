#pragma once

#include "ui/Page.h"

class CashJournalModel;
class CounterTile;
class QLabel;
class QTableView;
class ClockTimer;

// "/journal-caisse": the receipts issued on this workstation, re-read every 5 seconds while shown.
class CashJournalView final : public Page
{
    Q_OBJECT
public:
    static constexpr int pollIntervalMs = 5000;

    explicit CashJournalView(CashJournalModel* model, QWidget* parent = nullptr);

    // One tick of the poll (the timer's work; tests call it instead of waiting).
    void poll();
    ClockTimer* pollTimer() const { return m_poll; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showFigures();

    CashJournalModel* m_model;
    CounterTile* m_total;
    CounterTile* m_pending;
    QTableView* m_table;
    QLabel* m_empty;
    ClockTimer* m_poll;
};
