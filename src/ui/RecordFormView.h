#pragma once

#include "ui/Page.h"
#include "ui/RecordForm.h"
#include "ui/Theme.h"

#include <QHash>

class DataTable;
class QLabel;
class QPushButton;

// Shows any record form (see ui/RecordForm.h): the heading behind its icon, the message band, the
// fields laid out line by line, the button, and the recent list when it has rows. Every value is
// kept in the model; Enter in a one-line field submits. Widgets are found by objectName: each
// field's key ("student_id", "symptomes"…), "submitButton", "recentTable", "recentTitle", and
// "<key>Counter" / "<key>Note" for the counters and computed lines; the band is the page's.
class RecordFormView final : public Page
{
    Q_OBJECT
public:
    // The widget tone of a form's tone (badges, list cells, the message band).
    static Theme::Tone themeTone(RecordForm::Tone tone);

    // Takes the model as its child and loads it.
    explicit RecordFormView(RecordFormModel* model, QWidget* parent = nullptr);

    RecordFormModel* model() const { return m_model; }
    QWidget* fieldWidget(const QString& key) const { return m_inputs.value(key); }
    void submit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeInput(const RecordForm::Field& field);
    void showValues();
    void showChoices();
    void showRecent();
    void showCounters();

    RecordFormModel* m_model;
    QPushButton* m_submit;
    QLabel* m_recentTitle;
    DataTable* m_recent;
    QHash<QString, QWidget*> m_inputs;
    QHash<QString, QLabel*> m_counters;
    QHash<QString, QLabel*> m_notes;
    bool m_showing = false;
};
