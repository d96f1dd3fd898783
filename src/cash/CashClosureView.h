#pragma once

#include "ui/Page.h"

#include <QList>

class CashClosureModel;
class CounterTile;
class DataTable;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
struct ClosureCount;

// "/cloture-caisse": the count of notes and coins against the day's receipts, and the recorded closures.
class CashClosureView final : public Page
{
    Q_OBJECT
public:
    explicit CashClosureView(CashClosureModel* model, QWidget* parent = nullptr);

    // The form's submission (the button's click, Enter in a count field).
    void submit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ClosureCount typedCount() const;
    void showTotals();
    void showHistory();
    void countChanged();

    CashClosureModel* m_model;
    CounterTile* m_system;
    CounterTile* m_counted;
    CounterTile* m_gap;
    QList<QLineEdit*> m_notes;
    QLineEdit* m_coins;
    QPlainTextEdit* m_comment;
    QPushButton* m_submit;
    QWidget* m_list;
    DataTable* m_table;
};
