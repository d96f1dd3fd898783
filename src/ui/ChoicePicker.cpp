#include "ui/ChoicePicker.h"

#include "host/platform/Clock.h"
#include "ui/Format.h"

#include <QKeyEvent>
#include <QSignalBlocker>

namespace {
// Keys typed within this delay continue the same search.
constexpr qint64 kTypeAheadMs = 1000;
} // namespace

ChoicePicker::ChoicePicker(const QString& placeholder, QWidget* parent) : QComboBox(parent)
{
    addItem(placeholder, QString());
    // Long labels ("Kouadio Fousseni · 6e A · MAT-… (Reste : …)") must not widen the form past the
    // window: the box keeps a reasonable width and shows the choice elided, the list shows it whole.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(18);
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

void ChoicePicker::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    const bool typing = !text.isEmpty() && text.at(0).isPrint() &&
                        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (!typing) {
        QComboBox::keyPressEvent(event);
        return;
    }
    const qint64 now = Clock::nowUtc().toMSecsSinceEpoch();
    if (now - m_lastKeyMs > kTypeAheadMs)
        m_typed.clear();
    m_lastKeyMs = now;
    // A leading space is the combo box's own key (open the list); inside a search it is part of the name.
    if (m_typed.isEmpty() && text == QLatin1String(" ")) {
        QComboBox::keyPressEvent(event);
        return;
    }
    m_typed += text;
    const QString wanted = Format::searchKey(m_typed);
    int contains = -1;
    for (int i = 1; i < count(); ++i) {
        const QString key = Format::searchKey(itemText(i));
        if (key.startsWith(wanted)) {
            setCurrentIndex(i);
            event->accept();
            return;
        }
        if (contains < 0 && key.contains(wanted))
            contains = i;
    }
    if (contains > 0)
        setCurrentIndex(contains);
    event->accept();
}
