#pragma once

#include "ui/Choice.h"

#include <QComboBox>

#include <optional>

class ChoiceFilterModel;
class ChoiceListModel;
class QCompleter;

// A choice list over a ChoiceListModel (thousands of entries stay cheap). With a placeholder, its
// first entry has the empty value ("Sélectionner une classe") and is preset; without one, the first
// choice is preset. A searchable picker takes typed text and offers the entries containing every
// typed word, ignoring case and accents ("kone 6e" finds "Koné Awa (6e A)").
class ChoicePicker final : public QComboBox
{
    Q_OBJECT
public:
    explicit ChoicePicker(std::optional<QString> placeholder, QWidget* parent = nullptr);
    explicit ChoicePicker(QWidget* parent = nullptr) : ChoicePicker(std::nullopt, parent) {}

    // Replaces the choices; keeps the current value when it is still offered, else the placeholder
    // (or, without one, the first choice).
    void setChoices(const ChoiceList& choices);
    const ChoiceList& choices() const;
    // The chosen value; empty for the placeholder.
    QString currentValue() const;
    // Selects the choice with this value (the placeholder, or the first choice, when none has it).
    void setCurrentValue(const QString& value);

    // Adds, changes or (none) removes the first entry with the empty value.
    void setPlaceholder(std::optional<QString> placeholder);

    // Filters the offered entries as the user types (pupil pickers).
    void setSearchable(bool searchable);
    bool isSearchable() const { return m_searchable; }
    // The entries the typed text currently offers (tests and the keyboard).
    ChoiceFilterModel* filterModel() const { return m_filter; }

    void showPopup() override;

Q_SIGNALS:
    void valueChanged(const QString& value);

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    int fallbackRow() const;
    void showCurrentText();

    ChoiceListModel* m_model;
    ChoiceFilterModel* m_filter = nullptr;
    QCompleter* m_completer = nullptr;
    bool m_searchable = false;
    bool m_popupReady = false;
    QString m_lastValue;
};
