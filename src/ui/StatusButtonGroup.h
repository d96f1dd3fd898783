#pragma once

#include "ui/Choice.h"

#include <QWidget>

class QPushButton;

// A row of buttons, one per status; the button of the current status is drawn as selected.
// Every click reports its status, even a click on the one already selected.
class StatusButtonGroup final : public QWidget
{
    Q_OBJECT
public:
    // options: value = the status code, label = the button's text. Buttons are named "status_<code>".
    explicit StatusButtonGroup(const ChoiceList& options, QWidget* parent = nullptr);

    // Draws the button whose code equals status as selected (none when no code matches).
    void setSelected(const QString& status);
    QString selected() const { return m_selected; }
    QPushButton* button(const QString& code) const;

Q_SIGNALS:
    void chosen(const QString& status);

private:
    ChoiceList m_options;
    QList<QPushButton*> m_buttons;
    QString m_selected;
};
