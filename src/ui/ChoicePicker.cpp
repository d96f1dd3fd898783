#include "ui/ChoicePicker.h"

#include <QSignalBlocker>

ChoicePicker::ChoicePicker(const QString& placeholder, QWidget* parent) : QComboBox(parent)
{
    addItem(placeholder, QString());
    connect(this, &QComboBox::currentIndexChanged, this, [this] { Q_EMIT valueChanged(currentValue()); });
}

void ChoicePicker::setChoices(const ChoiceList& choices)
{
    const QString kept = currentValue();
    {
        const QSignalBlocker blocker(this);
        while (count() > 1)
            removeItem(count() - 1);
        for (const Choice& choice : choices)
            addItem(choice.label, choice.value);
        m_choices = choices;
        const int at = kept.isEmpty() ? -1 : findData(kept);
        setCurrentIndex(at > 0 ? at : 0);
    }
    if (currentValue() != kept)
        Q_EMIT valueChanged(currentValue());
}

QString ChoicePicker::currentValue() const
{
    return currentData().toString();
}

void ChoicePicker::setCurrentValue(const QString& value)
{
    const int at = value.isEmpty() ? 0 : findData(value);
    setCurrentIndex(at > 0 ? at : 0);
}
