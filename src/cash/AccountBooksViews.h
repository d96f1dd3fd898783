#pragma once

#include "cash/LedgerModel.h"
#include "ui/Page.h"

class AccountStatementModel;
class DataTable;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class ReceiptDuplicateModel;
class StatusButtonGroup;

// "/releves-compte": the searchable pupil list and the selected pupil's statement, printable.
class AccountStatementView final : public Page
{
    Q_OBJECT
public:
    explicit AccountStatementView(AccountStatementModel* model, QWidget* parent = nullptr);

private:
    void showPupils();
    void showStatement();

    AccountStatementModel* m_model;
    QLineEdit* m_search;
    DataTable* m_pupils;
    QList<qsizetype> m_shown; // where each listed pupil stands in the model's pupils
    QLabel* m_none;
    QWidget* m_sheet;
    QLabel* m_date;
    QLabel* m_name;
    QLabel* m_registration;
    QLabel* m_class;
    QLabel* m_collected;
    QLabel* m_balance;
    DataTable* m_payments;
    QPushButton* m_print;
};

// "/duplicatas": local receipts, a search, and the fixed-width duplicate of the selected one, printable.
class ReceiptDuplicateView final : public Page
{
    Q_OBJECT
public:
    explicit ReceiptDuplicateView(ReceiptDuplicateModel* model, QWidget* parent = nullptr);

private:
    void showReceipts();

    ReceiptDuplicateModel* m_model;
    QLineEdit* m_search;
    DataTable* m_receipts;
    QPlainTextEdit* m_duplicate;
    QPushButton* m_print;
};

// "/grand-livre": the book with its filters and totals, printable.
class LedgerView final : public Page
{
    Q_OBJECT
public:
    explicit LedgerView(LedgerModel* model, QWidget* parent = nullptr);
    // How long each slice of the print may hold the event loop (tests make it short to see the slices).
    void setPrintSliceMs(int ms) { m_sliceMs = ms; }

private:
    void showEntries();
    // Prints in slices from the event loop, the page saying how far it has gone.
    void print();

    LedgerModel* m_model;
    LedgerModel::Filter m_filter = LedgerModel::Filter::All;
    StatusButtonGroup* m_filters;
    QLabel* m_totals;
    QLabel* m_progress;
    int m_sliceMs = 25;
    DataTable* m_table;
    QPushButton* m_print;
};
