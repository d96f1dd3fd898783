/*
 * A combo box over a ChoiceListModel that reports its chosen value rather than its row.
 * m_lastValue holds the value last announced. Changes to the model are made with signals blocked,
 * and valueChanged is emitted once afterwards, only if the value differs. Making it searchable
 * adds a line edit, a ChoiceFilterModel and a completer. showCurrentText puts the chosen entry's
 * text back in the line edit and clears the filter.
 */
#include "ui/ChoicePicker.h"

#include "ui/ChoiceModel.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QListView>
#include <QSignalBlocker>

ChoicePicker::ChoicePicker(std::optional<QString> placeholder, QWidget* parent)
    : QComboBox(parent), m_model(new ChoiceListModel(this))
{
    m_model->setPlaceholder(std::move(placeholder));
    setModel(m_model);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(18);
    // fallbackRow is the placeholder, otherwise the first choice, or -1 when the list is empty.
    setCurrentIndex(fallbackRow());
    m_lastValue = currentValue();
    // An index change that keeps the same value, such as a row shift, emits nothing.
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        const QString value = currentValue();
        if (value == m_lastValue)
            return;
        m_lastValue = value;
        Q_EMIT valueChanged(value);
    });
}

int ChoicePicker::fallbackRow() const
{
    return m_model->rowCount() > 0 ? 0 : -1;
}

void ChoicePicker::setChoices(const ChoiceList& choices)
{
    const QString kept = currentValue();
    {
        // Resetting and reselecting would pass through intermediate indices; the blocker hides
        // them, and the check below emits at most once.
        const QSignalBlocker blocker(this);
        m_model->setChoices(choices);
        // An empty kept value goes to fallbackRow, which is the placeholder row when there is one
        // and the first choice otherwise.
        const int at = kept.isEmpty() ? -1 : m_model->rowOf(kept);
        setCurrentIndex(at >= 0 ? at : fallbackRow());
        showCurrentText();
    }
    if (currentValue() != m_lastValue) {
        m_lastValue = currentValue();
        Q_EMIT valueChanged(m_lastValue);
    }
}

void ChoicePicker::setPlaceholder(std::optional<QString> placeholder)
{
    // An unchanged placeholder leaves the model and the selection alone.
    if (placeholder == m_model->placeholder())
        return;
    const QString kept = currentValue();
    {
        const QSignalBlocker blocker(this);
        m_model->setPlaceholder(std::move(placeholder));
        // Adding a placeholder while the value is empty moves the selection onto it; removing the
        // placeholder puts the selection on the first choice.
        const int at = m_model->rowOf(kept);
        setCurrentIndex(at >= 0 ? at : fallbackRow());
        showCurrentText();
    }
    if (currentValue() != m_lastValue) {
        m_lastValue = currentValue();
        Q_EMIT valueChanged(m_lastValue);
    }
}

const ChoiceList& ChoicePicker::choices() const
{
    return m_model->choices();
}

QString ChoicePicker::currentValue() const
{
    return m_model->valueAt(currentIndex());
}

void ChoicePicker::setCurrentValue(const QString& value)
{
    const int at = m_model->rowOf(value);
    // A value that is not offered falls back to the placeholder or to the first choice. Signals
    // are not blocked here, so valueChanged comes from the index connection.
    setCurrentIndex(at >= 0 ? at : fallbackRow());
    showCurrentText();
}

void ChoicePicker::setSearchable(bool searchable)
{
    if (searchable == m_searchable)
        return;
    m_searchable = searchable;
    if (!searchable) {
        setCompleter(nullptr);
        setEditable(false);
        return;
    }
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    lineEdit()->setPlaceholderText(QStringLiteral("Tapez un nom ou une classe…"));
    // Each time the picker turns searchable, it creates a new filter and a new completer.
    m_filter = new ChoiceFilterModel(this);
    m_filter->setSourceModel(m_model);
    m_completer = new QCompleter(this);
    m_completer->setModel(m_filter);
    // The filter model does the matching (accent-blind, any word); the completer only shows it.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setMaxVisibleItems(12);
    if (auto* list = qobject_cast<QListView*>(m_completer->popup()))
        list->setUniformItemSizes(true);
    setCompleter(m_completer);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        m_filter->setSearchText(text);
        // Clearing the text updates the filter without opening the popup.
        if (!text.trimmed().isEmpty())
            m_completer->complete();
    });
    showCurrentText();
}

void ChoicePicker::showPopup()
{
    // The popup's list is made on first use, not with the picker: a page opens with several pickers
    // and most are never unfolded. Long lists: every entry has the same height, whatever its text.
    if (!m_popupReady) {
        // The flag ensures this set-up runs once, on the first unfold only.
        m_popupReady = true;
        if (auto* list = qobject_cast<QListView*>(view()))
            list->setUniformItemSizes(true);
    }
    QComboBox::showPopup();
}

void ChoicePicker::showCurrentText()
{
    // A non-searchable picker has no line edit to rewrite.
    if (!m_searchable || !lineEdit())
        return;
    const QSignalBlocker blocker(lineEdit());
    lineEdit()->setText(currentIndex() >= 0 ? itemText(currentIndex()) : QString());
    // Clears the filter so that the next popup lists every entry again.
    if (m_filter)
        m_filter->setSearchText(QString());
}

void ChoicePicker::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    // Typed text that chose nothing gives way to the entry still chosen.
    if (m_searchable && !(m_completer && m_completer->popup()->isVisible()))
        showCurrentText();
}
