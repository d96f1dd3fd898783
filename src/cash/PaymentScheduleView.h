#pragma once

#include "cash/PaymentScheduleModel.h"
#include "ui/Page.h"

#include <QDialog>

class CounterTile;
class DataTable;
class MessageBand;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class StatusButtonGroup;

// The family's promise for one deadline, over the schedules page. Opened with open(), never exec(), so
// the page (and a test) keeps running; a refusal stays in the dialog, which stays open.
class PromiseDialog final : public QDialog
{
    Q_OBJECT
public:
    PromiseDialog(PaymentScheduleModel* model, QWidget* parent);

    // Fills the dialog for one deadline, the remainder as the amount.
    void prepare(const ScheduleDeadline& deadline);
    const ScheduleDeadline& deadline() const { return m_deadline; }

    QLineEdit* dateField() const { return m_date; }
    QLineEdit* amountField() const { return m_amount; }
    QLineEdit* contactField() const { return m_contact; }
    QPlainTextEdit* noteField() const { return m_note; }
    MessageBand* band() const { return m_band; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QString headline() const;
    QString deadlineLine() const;

    // "Enregistrer": on success the dialog clears its fields and closes.
    void save();

Q_SIGNALS:
    void recorded(const QString& message);

private:
    void clearFields();

    PaymentScheduleModel* m_model;
    ScheduleDeadline m_deadline;
    QLabel* m_title;
    QLabel* m_line;
    MessageBand* m_band;
    QLineEdit* m_date;
    QLineEdit* m_amount;
    QLineEdit* m_contact;
    QPlainTextEdit* m_note;
    QPushButton* m_cancel;
    QPushButton* m_save;
};

// "/echeanciers": cards, filters with their counts, the deadlines (an overdue line tinted, its date in
// red with "⚠️", a paid amount in green once nothing remains) and "+ Promesse" where something remains.
class PaymentScheduleView final : public Page
{
    Q_OBJECT
public:
    explicit PaymentScheduleView(PaymentScheduleModel* model, QWidget* parent = nullptr);

    PromiseDialog* promiseDialog() const { return m_dialog; }
    // "+ Promesse" of one shown row (what a click on the action cell does).
    void openPromise(int row);

private:
    void showRows();
    void choose(const QString& filter);

    PaymentScheduleModel* m_model;
    PaymentScheduleModel::Filter m_filter = PaymentScheduleModel::Filter::All;
    QList<qsizetype> m_shown; // the index in the model's deadlines of each shown line
    CounterTile* m_total;
    CounterTile* m_overdue;
    CounterTile* m_overdueAmount;
    StatusButtonGroup* m_filters;
    DataTable* m_table;
    PromiseDialog* m_dialog;
};
