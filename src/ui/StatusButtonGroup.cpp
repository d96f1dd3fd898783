#include "ui/StatusButtonGroup.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>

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
        // The check mark follows the status, not the click: the owner decides through setSelected.
        connect(button, &QPushButton::clicked, this, [this, button, code = option.value] {
            button->setChecked(code == m_selected);
            Q_EMIT chosen(code);
        });
        layout->addWidget(button);
        m_buttons.append(button);
    }
    layout->addStretch(1);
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
