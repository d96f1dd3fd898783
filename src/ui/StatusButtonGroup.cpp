/*
 * Builds one checkable button per status option and keeps each button's checked state and "kind"
 * property in step with m_selected, which only setSelected changes. A click emits chosen with its
 * code and leaves the look for the owner to change through setSelected. The group filters key
 * presses on its own buttons, turning arrows, Enter and first letters into focus moves, clicks and
 * moveRequested signals. m_buttons and m_options share indices, and button, setSubject,
 * focusButton and the filter rely on that.
 */
#include "ui/StatusButtonGroup.h"

#include "ui/ChoiceModel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

StatusButtonGroup::StatusButtonGroup(const ChoiceList& options, QWidget* parent) : QWidget(parent), m_options(options)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (const Choice& option : options) {
        auto* button = new QPushButton(option.label, this);
        button->setObjectName(QStringLiteral("status_") + option.value);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setAccessibleName(option.label);
        button->installEventFilter(this);
        // The check mark follows the status, not the click: the owner decides through setSelected.
        connect(button, &QPushButton::clicked, this, [this, button, code = option.value] {
            // A click toggles a checkable button. Resetting it against m_selected before emitting
            // undoes that toggle until the owner calls setSelected.
            button->setChecked(code == m_selected);
            Q_EMIT chosen(code);
        });
        layout->addWidget(button);
        m_buttons.append(button);
    }
    layout->addStretch(1);
    // The group starts with nothing selected, so every button is drawn as secondary.
    setSelected({});
}

void StatusButtonGroup::setSelected(const QString& status)
{
    m_selected = status;
    for (int i = 0; i < m_buttons.size(); ++i) {
        QPushButton* button = m_buttons.at(i);
        const bool isSelected = m_options.at(i).value == status;
        button->setChecked(isSelected);
        button->setProperty("kind", isSelected ? QString() : QStringLiteral("secondary"));
        // Unpolish and polish reapply style sheet rules that match on "kind". Changing the
        // property alone does not restyle the button.
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
}

QPushButton* StatusButtonGroup::button(const QString& code) const
{
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (m_options.at(i).value == code)
            return m_buttons.at(i);
    }
    return nullptr;
}

void StatusButtonGroup::setSubject(const QString& subject)
{
    setAccessibleName(QStringLiteral("Pointage : ") + subject);
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons.at(i)->setAccessibleName(m_options.at(i).label + QStringLiteral(" : ") + subject);
}

void StatusButtonGroup::focusButton(int position)
{
    if (m_buttons.isEmpty())
        return;
    // A negative position picks the selected button, or the first one when nothing is selected.
    // With P, A, R, E and "R" selected, this gives position 2.
    if (position < 0) {
        position = 0;
        for (int i = 0; i < m_options.size(); ++i) {
            if (m_options.at(i).value == m_selected)
                position = i;
        }
    }
    // Clamping keeps Right on the last button on that button.
    m_buttons.at(std::clamp(position, 0, int(m_buttons.size()) - 1))->setFocus(Qt::TabFocusReason);
}

int StatusButtonGroup::focusedPosition() const
{
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons.at(i)->hasFocus())
            return i;
    }
    return -1;
}

bool StatusButtonGroup::eventFilter(QObject* watched, QEvent* event)
{
    auto* button = qobject_cast<QPushButton*>(watched);
    // Objects that are not one of these buttons get -1 and pass through unchanged.
    const int position = int(m_buttons.indexOf(button));
    if (event->type() != QEvent::KeyPress || position < 0)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Key presses with Ctrl, Alt or Meta pass through, so shortcuts still reach the window.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return QWidget::eventFilter(watched, event);
    switch (key->key()) {
    case Qt::Key_Left:
        focusButton(position - 1);
        return true;
    case Qt::Key_Right:
        focusButton(position + 1);
        return true;
    case Qt::Key_Up:
        Q_EMIT moveRequested(-1, position);
        return true;
    case Qt::Key_Down:
        Q_EMIT moveRequested(1, position);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return and Enter click the focused button, which emits chosen like a mouse click.
        button->click();
        return true;
    default:
        break;
    }
    // A status's first letter marks it and moves on, so a class is marked one key per pupil.
    const QString typed = ChoiceSearch::fold(key->text().trimmed());
    // Only one typed character counts, and the first option in list order whose folded label
    // starts with it wins. moveRequested then carries that option's position, not the focused
    // button's.
    if (typed.size() == 1) {
        for (int i = 0; i < m_options.size(); ++i) {
            if (ChoiceSearch::fold(m_options.at(i).label).startsWith(typed)) {
                m_buttons.at(i)->click();
                Q_EMIT moveRequested(1, i);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
