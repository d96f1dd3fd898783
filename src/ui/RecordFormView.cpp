/*
 * Shows a RecordFormModel as widgets: one input per field of the spec, laid out in rows by `line`,
 * then the submit button and the recent table. Edits flow from each widget into the model through
 * setValue. The model's signals flow back through showChoices, showValues and showRecent, which
 * rewrite the widgets. m_showing is set while the view fills widgets, so the change signals this
 * raises are not sent back to the model. Enter is caught by an event filter and submits unless a
 * choice list is open. The constructor loads the model once, then shows everything.
 */
#include "ui/RecordFormView.h"

#include "ui/Card.h"
#include "ui/ChoicePicker.h"
#include "ui/DataTable.h"
#include "ui/MessageBand.h"
#include "ui/Theme.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {
using Kind = RecordForm::Field::Kind;


// A date input that may be empty: its lowest date stands for "no date" and shows "jj/mm/aaaa".
const QDate kNoDateFloor(2000, 1, 1);

// The input's minimum date is its "no date" value. showValues moves the minimum for fields with
// `notBefore`, so the empty value follows it instead of staying at kNoDateFloor.
QDate emptyDateOf(const QDateEdit* edit)
{
    return edit->minimumDate();
}

// A text that does not parse, or is not after the empty value, shows as the minimum. With the
// special value text, that reads "jj/mm/aaaa". For example "" gives an invalid date and therefore
// an empty input.
void showDate(QDateEdit* edit, const QString& iso)
{
    const QDate date = QDate::fromString(iso, Qt::ISODate);
    edit->setDate(date.isValid() && date > emptyDateOf(edit) ? date : emptyDateOf(edit));
}

// The inverse of showDate: the minimum maps back to "", and any other date to YYYY-MM-DD.
QString dateOf(const QDateEdit* edit)
{
    return edit->date() == emptyDateOf(edit) ? QString() : edit->date().toString(Qt::ISODate);
}
} // namespace

RecordFormView::RecordFormView(RecordFormModel* model, QWidget* parent)
    : Page(model->spec().icon + QLatin1Char(' ') + model->spec().title, model->spec().subtitle, parent),
      m_model(model)
{
    // The view becomes the model's parent, so the model is deleted with the page.
    m_model->setParent(this);
    const RecordForm::Spec& spec = m_model->spec();
    QWidget* page = this;
    QVBoxLayout* layout = body();
    layout->setSpacing(14);

    auto* form = new Card({}, page);
    form->setObjectName(QStringLiteral("recordForm"));
    QHBoxLayout* line = nullptr;
    int lineNumber = -1;
    for (const RecordForm::Field& field : spec.fields) {
        auto* cell = new QWidget(form);
        auto* column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        if (field.kind == Kind::Note) {
            auto* note = new QLabel(cell);
            note->setObjectName(field.key + QStringLiteral("Note"));
            note->setProperty("role", "secondary");
            column->addWidget(note);
            m_notes.insert(field.key, note);
        } else {
            QWidget* input = makeInput(field);
            input->setParent(cell);
            // A check box carries its own label text, so it gets no separate label above it.
            if (field.kind != Kind::Check) {
                auto* label = new QLabel(field.label, cell);
                label->setBuddy(input);
                column->addWidget(label);
            }
            column->addWidget(input);
            if (field.minLength > 0) {
                auto* counter = new QLabel(cell);
                counter->setObjectName(field.key + QStringLiteral("Counter"));
                counter->setProperty("role", "secondary");
                column->addWidget(counter, 0, Qt::AlignRight);
                m_counters.insert(field.key, counter);
            }
        }
        if (field.line >= 0 && field.line == lineNumber && line) {
            line->addWidget(cell, 1);
            continue;
        }
        line = new QHBoxLayout();
        line->setSpacing(16);
        line->addWidget(cell, 1);
        form->body()->addLayout(line);
        lineNumber = field.line;
    }
    m_submit = new QPushButton(spec.submitLabel, form);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    m_submit->setAccessibleName(spec.submitLabel);
    form->body()->addWidget(m_submit, 0, Qt::AlignLeft);
    layout->addWidget(form);

    m_recentTitle = new QLabel(spec.recent.title, page);
    m_recentTitle->setObjectName(QStringLiteral("recentTitle"));
    m_recentTitle->setFont(Theme::displayFont(13));
    layout->addWidget(m_recentTitle);
    QList<DataColumn> columns;
    for (const RecordForm::Column& c : spec.recent.columns) {
        DataColumn column;
        column.header = c.header;
        column.format = c.text;
        if (c.tone)
            column.tone = [tone = c.tone](const QVariantMap& row) -> std::optional<Theme::Tone> {
                return RecordFormView::themeTone(tone(row));
            };
        column.toneFillsCell = true;
        columns.append(column);
    }
    m_recent = new DataTable(columns, {}, page);
    m_recent->setObjectName(QStringLiteral("recentTable"));
    if (!spec.recent.title.isEmpty())
        m_recent->setAccessibleName(spec.recent.title);
    m_recent->setWordWrap(true);
    m_recent->setMinimumHeight(220);
    layout->addWidget(m_recent, 1);
    layout->addStretch(0);

    // A cell holding an action (a return button) acts on a click or on Enter.
    auto act = [this](const QModelIndex& index) { m_model->runAction(index.row(), index.column()); };
    connect(m_recent, &QAbstractItemView::clicked, this, act);
    connect(m_recent, &QAbstractItemView::activated, this, act);
    connect(m_submit, &QPushButton::clicked, this, &RecordFormView::submit);
    connect(m_model, &RecordFormModel::valuesChanged, this, &RecordFormView::showValues);
    connect(m_model, &RecordFormModel::choicesChanged, this, &RecordFormView::showChoices);
    connect(m_model, &RecordFormModel::recentChanged, this, &RecordFormView::showRecent);
    connect(m_model, &RecordFormModel::message, this, [this](const RecordForm::Message& message) {
        messages()->showMessage(message.text, RecordFormView::themeTone(message.tone), message.clearAfterMs);
    });
    // The button follows submitEnabled rather than the saving flag alone, so an empty required
    // list keeps it disabled after a save.
    connect(m_model, &RecordFormModel::savingChanged, this,
            [this] { m_submit->setEnabled(m_model->submitEnabled()); });

    // The model is loaded before the first show, so pickers get their entries before their values.
    // showChoices runs before showValues for that reason.
    m_model->load();
    showChoices();
    showValues();
    showRecent();
}

// Builds a widget for one field and returns it without a parent; the constructor reparents it into
// the field's cell. Each kind sends its value to the model under the field key. Dates are sent as
// YYYY-MM-DD or "", and times as HH:mm.
QWidget* RecordFormView::makeInput(const RecordForm::Field& field)
{
    QWidget* input = nullptr;
    const QString key = field.key;
    switch (field.kind) {
    case Kind::Choice: {
        auto* picker = new ChoicePicker(field.emptyEntry);
        picker->setSearchable(field.searchable);
        // Changes raised while the view fills the picker (m_showing) are not echoed back to the
        // model.
        connect(picker, &ChoicePicker::valueChanged, this, [this, key](const QString& value) {
            if (!m_showing)
                m_model->setValue(key, value);
        });
        input = picker;
        // Typing in a searchable picker goes to its line edit, so the filter is installed there
        // too. eventFilter then finds the picker through the edit's parent.
        if (picker->lineEdit())
            picker->lineEdit()->installEventFilter(this);
        break;
    }
    case Kind::Text:
    case Kind::Decimal: {
        auto* edit = new QLineEdit;
        edit->setPlaceholderText(field.placeholder);
        if (field.kind == Kind::Decimal)
            edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        // textEdited fires only on user edits, never on setText, so this needs no m_showing guard.
        connect(edit, &QLineEdit::textEdited, this, [this, key](const QString& text) { m_model->setValue(key, text); });
        connect(edit, &QLineEdit::returnPressed, this, &RecordFormView::submit);
        input = edit;
        break;
    }
    case Kind::LongText: {
        auto* edit = new QPlainTextEdit;
        edit->setPlaceholderText(field.placeholder);
        edit->setTabChangesFocus(true);
        // The height is lines × line spacing + 18. For example, 3 lines at a 17 px spacing give 69
        // px.
        edit->setFixedHeight(edit->fontMetrics().lineSpacing() * field.lines + 18);
        connect(edit, &QPlainTextEdit::textChanged, this, [this, key, edit] {
            if (!m_showing)
                m_model->setValue(key, edit->toPlainText());
        });
        input = edit;
        break;
    }
    case Kind::Date: {
        auto* edit = new QDateEdit;
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        edit->setMinimumDate(kNoDateFloor);
        edit->setSpecialValueText(QStringLiteral("jj/mm/aaaa"));
        connect(edit, &QDateEdit::dateChanged, this, [this, key, edit] {
            if (!m_showing)
                m_model->setValue(key, dateOf(edit));
        });
        input = edit;
        break;
    }
    case Kind::Time: {
        auto* edit = new QTimeEdit;
        edit->setDisplayFormat(QStringLiteral("HH:mm"));
        connect(edit, &QTimeEdit::timeChanged, this, [this, key](QTime time) {
            if (!m_showing)
                m_model->setValue(key, time.toString(QStringLiteral("HH:mm")));
        });
        input = edit;
        break;
    }
    case Kind::Check: {
        auto* box = new QCheckBox(field.label);
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) {
            if (!m_showing)
                m_model->setValue(key, on);
        });
        input = box;
        break;
    }
    // Notes are built in the constructor and never reach makeInput. This case only keeps `input`
    // non-null for the lines after the switch.
    case Kind::Note:
        input = new QLabel;
        break;
    }
    input->setObjectName(key);
    input->setAccessibleName(RecordForm::plainLabel(field.label));
    // Long texts keep Enter for new lines, and check boxes are left to themselves. All other
    // inputs get the Enter handling of eventFilter.
    if (field.kind != Kind::LongText && field.kind != Kind::Check)
        input->installEventFilter(this);
    m_inputs.insert(key, input);
    return input;
}

// Handles only Enter or Return pressed without modifiers; everything else goes to the base class.
bool RecordFormView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            // Enter picks from an open list first; otherwise it submits the form.
            auto* picker = qobject_cast<ChoicePicker*>(watched);
            if (!picker && watched->parent())
                picker = qobject_cast<ChoicePicker*>(watched->parent());
            // A plain one-line field submits through its own returnPressed.
            const bool plainLine = !picker && qobject_cast<QLineEdit*>(watched);
            // While a picker's completer popup or its own list is open, Enter is left to the list,
            // so it picks the entry instead of submitting.
            const bool listOpen = picker && ((picker->completer() && picker->completer()->popup()->isVisible()) ||
                                             picker->view()->isVisible());
            if (!listOpen && !plainLine) {
                submit();
                // Consuming the key stops the widget from also acting on Enter.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The message the model returns is dropped here. The band is filled only through the model's
// message signal, connected in the constructor.
void RecordFormView::submit()
{
    m_model->submit();
}

// Rebuilds every choice picker from the model. The placeholder comes from emptyEntryOf, and an
// empty string means no placeholder. The entries come next, then the current value.
void RecordFormView::showChoices()
{
    m_showing = true;
    for (const RecordForm::Field& field : m_model->spec().fields) {
        if (field.kind != Kind::Choice)
            continue;
        auto* picker = static_cast<ChoicePicker*>(m_inputs.value(field.key));
        const QString empty = m_model->emptyEntryOf(field.key);
        picker->setPlaceholder(empty.isEmpty() ? std::nullopt : std::optional<QString>(empty));
        picker->setChoices(m_model->choicesOf(field.key));
        picker->setCurrentValue(m_model->text(field.key));
    }
    m_showing = false;
    // A loaded list may have become empty or filled, which changes whether submitting is allowed.
    m_submit->setEnabled(m_model->submitEnabled());
}

void RecordFormView::showValues()
{
    // Returns early when re-entered, for example when the date clamp below calls setValue and the
    // model answers with valuesChanged.
    if (m_showing)
        return;
    m_showing = true;
    for (const RecordForm::Field& field : m_model->spec().fields) {
        QWidget* input = m_inputs.value(field.key);
        const QVariant value = m_model->value(field.key);
        switch (field.kind) {
        case Kind::Choice: {
            auto* picker = static_cast<ChoicePicker*>(input);
            // Widgets are rewritten only when they differ, so a field being typed in keeps its
            // cursor.
            if (picker->currentValue() != value.toString())
                picker->setCurrentValue(value.toString());
            break;
        }
        case Kind::Text:
        case Kind::Decimal: {
            auto* edit = static_cast<QLineEdit*>(input);
            if (edit->text() != value.toString())
                edit->setText(value.toString());
            break;
        }
        case Kind::LongText: {
            auto* edit = static_cast<QPlainTextEdit*>(input);
            if (edit->toPlainText() != value.toString())
                edit->setPlainText(value.toString());
            break;
        }
        case Kind::Date: {
            auto* edit = static_cast<QDateEdit*>(input);
            const QString floor = m_model->minimumDate(field.key);
            const QDate notBefore = QDate::fromString(floor, Qt::ISODate);
            // The day before the earliest allowed date stands for "no date", so earlier dates cannot be picked.
            edit->setMinimumDate(notBefore.isValid() ? notBefore.addDays(-1) : kNoDateFloor);
            showDate(edit, value.toString());
            if (dateOf(edit) != value.toString())
                m_model->setValue(field.key, dateOf(edit));
            break;
        }
        case Kind::Time: {
            auto* edit = static_cast<QTimeEdit*>(input);
            edit->setTime(QTime::fromString(value.toString(), QStringLiteral("HH:mm")));
            break;
        }
        case Kind::Check:
            static_cast<QCheckBox*>(input)->setChecked(value.toBool());
            break;
        case Kind::Note:
            break;
        }
    }
    m_showing = false;
    // Counters and notes depend on the values, so they are refreshed after every values pass.
    showCounters();
}

void RecordFormView::showCounters()
{
    for (auto it = m_counters.constBegin(); it != m_counters.constEnd(); ++it)
        it.value()->setText(m_model->counterText(it.key()));
    for (auto it = m_notes.constBegin(); it != m_notes.constEnd(); ++it) {
        const QString text = m_model->noteText(it.key());
        it.value()->setText(text);
        // A note is hidden when its text is empty, for example a duration that is not above 0.
        it.value()->setVisible(!text.isEmpty());
    }
}

void RecordFormView::showRecent()
{
    // The title and table are hidden when the spec asks for no rows or none were read; the rows
    // are still handed to the table.
    const bool shown = m_model->spec().recent.size > 0 && !m_model->recentRows().isEmpty();
    m_recentTitle->setVisible(shown);
    m_recent->setVisible(shown);
    m_recent->setRows(m_model->recentRows());
    m_recent->resizeRowsToContents();
}

Theme::Tone RecordFormView::themeTone(RecordForm::Tone tone)
{
    switch (tone) {
    case RecordForm::Tone::Good:
        return Theme::Tone::Good;
    case RecordForm::Tone::Caution:
        return Theme::Tone::Caution;
    case RecordForm::Tone::Alarm:
        return Theme::Tone::Alarm;
    case RecordForm::Tone::Plain:
        break;
    }
    // Plain, and any value not listed above, maps to the theme's neutral tone.
    return Theme::Tone::Neutral;
}
