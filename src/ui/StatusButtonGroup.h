#pragma once

#include "ui/Choice.h"

#include <QWidget>

class QPushButton;

// A row of buttons, one per status; the button of the current status is drawn as selected.
// Every click reports its status, even a click on the one already selected. From the keyboard:
// Left/Right move between the buttons, Space or Enter chooses, the first letter of a status
// (P, A, R, E) chooses it at once, and Up/Down (or a letter) ask the owner for the next row.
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
    // Names the group and its buttons for assistive technologies ("Présent : Koné Awa").
    void setSubject(const QString& subject);
    // Focuses the button at this position (clamped), or the selected one when position < 0.
    void focusButton(int position = -1);
    int focusedPosition() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    void chosen(const QString& status);
    // The keyboard asks for the row above (-1) or below (+1), keeping the button's position.
    void moveRequested(int delta, int position);

private:
    ChoiceList m_options;
    QList<QPushButton*> m_buttons;
    QString m_selected;
};
