#pragma once

#include <QWidget>

class ClockInModel;
class MessageBand;
class QTableView;
class ViewHeader;

// "/pointage": the staff clock-in desk. One table over the model; the clocking cells are drawn as
// buttons or badges and answer a click, Enter or Space.
class ClockInView final : public QWidget
{
    Q_OBJECT
public:
    // Takes the loaded model as its child.
    explicit ClockInView(ClockInModel* model, QWidget* parent = nullptr);

    ViewHeader* header() const { return m_header; }
    ClockInModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }

private:
    void activate(const QModelIndex& index);

    ClockInModel* m_model;
    ViewHeader* m_header;
    MessageBand* m_message;
    QTableView* m_table;
};
