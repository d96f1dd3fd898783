#pragma once

#include "ui/Choice.h"

#include <QComboBox>

// A choice list whose first entry is a placeholder with the empty value ("Sélectionner une classe"),
// followed by choices read from the local tables (classes, pupils, debtors…). Typing selects the
// first choice whose label begins with what was typed (accents and case ignored), else the first
// that contains it.
class ChoicePicker final : public QComboBox
{
    Q_OBJECT
public:
    explicit ChoicePicker(const QString& placeholder, QWidget* parent = nullptr);

    // Replaces the choices; keeps the current value when it is still offered, else the placeholder.
    void setChoices(const ChoiceList& choices);
    ChoiceList choices() const { return m_choices; }
    // The chosen value; empty for the placeholder.
    QString currentValue() const;
    // Selects the choice with this value (the placeholder when none has it).
    void setCurrentValue(const QString& value);

Q_SIGNALS:
    void valueChanged(const QString& value);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    ChoiceList m_choices;
    QString m_typed;
    qint64 m_lastKeyMs = 0; // on the injectable clock
};
